// The host sandbox: a directory laid out like a Wine prefix in which the
// program's system layer runs on Linux.
//
//   ROOT/registry.reg         HKEY_LOCAL_MACHINE as a REGEDIT4 export
//   ROOT/drive_c/windows/     the Windows directory, with temp/
//   ROOT/drive_c/Program Files/
//   ROOT/drive_c/users/user/  the user's shell folders, where Wine keeps them
//
// "C:\..." paths map into drive_c without regard to letter case; "Z:\..."
// maps to the Linux root for reading, as in Wine. File attributes are kept
// as Wine keeps them: read-only in the write permission, the others in the
// extended attribute user.DOSATTRIB. Every call of the system layer that
// changes something, every message box and every started command goes to a
// journal; questions and the wizard are answered from the sandbox's script.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/registry_file.h"

namespace host {

namespace fs = std::filesystem;

struct MessageRecord {
  std::string caption;
  std::string text;
  unsigned style = 0;
  bool owned = false;
  int answer = 0;
};

struct CommandRecord {
  std::string commandLine;
  unsigned show = 0;
  bool waited = false;  // started by ExecAndWait, which waits for its end
};

// A system call made to fail, as a disk, a file in use or a broken
// registry would make it fail. operation names the call as the journal
// does (one of Sandbox::FaultOperations()); pattern is matched against the
// call's subject without regard to case, '*' standing for any run of
// characters and '?' for one; nth picks the Nth matching call (from 1), or
// every matching call when 0.
struct Fault {
  std::string operation;
  std::string pattern = "*";
  unsigned nth = 0;
  unsigned seen = 0;
};

// A Yes/No question that the script does not answer: the run cannot go on.
class UnansweredQuestion : public std::runtime_error {
 public:
  UnansweredQuestion(const std::string& caption, const std::string& text);
  std::string caption;
  std::string text;
};

// The wizard's answers: Next, Accept, the directory, Finish. Cancel on the
// Welcome page instead; or Exit Setup in the licence dialog. The directory
// is the proposed one, unless the picker takes another (OK with that line
// shown) or one is typed into the Path box (after the picker, if both).
struct WizardScript {
  bool cancel = false;
  bool exitSetup = false;
  std::optional<std::string> picked;
  std::optional<std::string> directory;
};

class Sandbox {
 public:
  // Opens the sandbox at root, laying out a fresh one when root holds none.
  explicit Sandbox(fs::path root);

  const fs::path& Root() const { return root_; }
  fs::path RegistryPath() const { return root_ / "registry.reg"; }

  // The host path for a Windows path, matched without regard to case
  // (the deepest existing entries decide the letter case); nullopt for a
  // path on no drive the sandbox knows.
  std::optional<fs::path> HostPath(std::string_view windowsPath) const;
  // False for paths the program may not change (the Linux root behind Z:).
  bool Writable(std::string_view windowsPath) const;

  // Case-insensitive lookups list a directory once and keep the listing.
  // The system layer reports each entry it creates or removes, so that a
  // directory of thousands of files is not listed again for every new one;
  // a listing whose directory changed otherwise is taken afresh, and
  // ForgetListings drops them all (at the end of a run, and after changes
  // made from outside the program).
  void Changed(const fs::path& hostPath) const;
  void ForgetListings() const;

  // What the program sees.
  std::string modulePath;                        // its own file, as a Windows path
  std::string windowsDir = "C:\\windows";
  std::string tempDir = "C:\\windows\\temp\\";
  std::map<int, std::string> shellFolders;       // a missing entry cannot be found
  bool leadBytes = false;                        // the code page has double-byte characters

  // Scripted answers: Yes/No questions by text or caption, the wizard, and
  // which memory blocks are refused.
  std::map<std::string, bool> answers;
  WizardScript wizard;
  std::function<bool(uint32_t size)> refuseBlock;
  bool failWindow = false;

  // Faults to inject, and the check each operation makes: true when the
  // call with this subject is to fail (the call is counted either way).
  std::vector<Fault> faults;
  bool Injected(std::string_view operation, std::string_view subject);
  // The operations that faults can name, each with what its failure means.
  static const std::vector<std::pair<std::string, std::string>>& FaultOperations();
  // "OPERATION[#N][:PATTERN]", the operation's name in any letter case;
  // throws std::invalid_argument saying what is wrong.
  static Fault ParseFault(std::string_view text);

  // Observers, for printing as the run goes.
  std::function<void(const MessageRecord&)> onMessage;
  std::function<void(const CommandRecord&)> onCommand;

  // What the run did.
  std::vector<std::string> journal;
  std::vector<MessageRecord> messages;
  std::vector<CommandRecord> commands;
  void Note(std::string line);
  std::vector<std::string> JournalWith(std::string_view prefix) const;

  RegistryFile registry;
  void SaveRegistry() const;

  // The shell folders of a fresh Wine prefix, for the sandbox's user.
  static std::map<int, std::string> DefaultShellFolders();

 private:
  struct Listing {
    int64_t modified;                                    // the directory's change time, in ns
    std::map<std::string, std::set<std::string>> names;  // folded name -> the names that fold to it
  };
  void LayOut();
  std::optional<std::string> MatchEntry(const fs::path& dir, const std::string& name) const;
  fs::path root_;
  mutable std::map<std::string, Listing> listings_;
};

// The sandbox that the host system layer works in.
Sandbox& Current();
Sandbox* CurrentOrNull();
void SetCurrent(Sandbox* sandbox);

// A Windows path for a Linux path, through the Z: drive.
std::string ZDrivePath(const fs::path& linuxPath);

// Whether text matches pattern ('*' any run, '?' one character), without
// regard to ASCII letter case.
bool WildcardMatch(std::string_view pattern, std::string_view text);

// Quotes a text for the journal: "..." with \n, \r, \t and \" escaped.
std::string Quote(std::string_view text);

}  // namespace host
