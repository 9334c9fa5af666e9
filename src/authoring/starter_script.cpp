#include "authoring/starter_script.h"

#include <algorithm>

#include "authoring/script_text.h"
#include "authoring/setup_file.h"
#include "authoring/stored_names.h"
#include "script/families.h"

namespace authoring {
namespace {

constexpr size_t kValueLimit = 254;    // characters a script read returns
constexpr size_t kAppNameLimit = 135;  // three copies fit the closing question
constexpr char kRefusedInNames[] = "\\/:*?\"<>|";

bool HasExtension(std::string_view name, std::string_view extension) {
  return name.size() > extension.size() && EqualNoCase(name.substr(name.size() - extension.size()), extension);
}

bool AtTopLevel(std::string_view name) { return name.find_first_of("\\/") == std::string_view::npos; }

std::string Stem(std::string_view name) { return std::string(name.substr(0, name.rfind('.'))); }

// The family's key of that number (1 for "a"), as the installer spells it.
std::string Key(const char* prefix, size_t number) {
  FamilyKey key;
  key.Start(prefix);
  key.MoveTo(static_cast<unsigned>(number));
  return key.text;
}

// A value the profile service gives back as written: one line, no blanks or
// quotes at its ends for a read to strip, not cut at the read's limit.
void CheckValue(std::string_view option, const std::string& value) {
  auto refuse = [&](const std::string& why) { throw AuthoringError(std::string(option) + " \"" + value + "\": " + why); };
  if (value.size() > kValueLimit) refuse("longer than the 254 characters a script value holds");
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20) refuse("holds a control character");
  }
  if (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' || value.back() == '\t')) {
    refuse("starts or ends with a blank, which the installer would not read");
  }
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    refuse("is quoted; give it without the quotes");
  }
}

void CheckAppName(const std::string& name) {
  CheckValue("--app", name);
  if (name.empty()) throw AuthoringError("--app: the application's name is empty");
  if (name.size() > kAppNameLimit) {
    throw AuthoringError("--app \"" + name + "\": longer than 135 characters, which the installer's closing question holds");
  }
  if (name.find_first_of(kRefusedInNames) != std::string::npos) {
    throw AuthoringError("--app \"" + name +
                         "\": it names the program-group folder and a registry key, so it cannot hold \\ / : * ? \" < > |");
  }
  if (FolderNameFor(name).empty()) throw AuthoringError("--app \"" + name + "\": gives no folder name");
}

struct Lines {
  std::string text;
  void Add(const std::string& line) { text += line + "\r\n"; }
  void Key(const std::string& key, const std::string& value) { Add(key + "=" + value); }
};

void InstallSection(Lines& out, const StarterOptions& options, const std::vector<std::string>& names,
                    const std::vector<std::string>& programs, const std::vector<std::string>& dlls) {
  out.Add("[Install]");
  out.Key("DefDir", FolderNameFor(options.appName));
  out.Key("AppName", options.appName);
  if (programs.empty()) {
    out.Add(";AppFile=program.exe");
  } else {
    out.Key("AppFile", programs.front());
  }
  if (options.publisher.empty()) {
    out.Add("; The publisher line under the name on the background, and the publisher's key");
    out.Add("; under HKLM\\Software whose <AppName>\\settings the uninstaller removes:");
    out.Add(";AppBy=Your Company");
    out.Add(";CompReg=Your Company");
  } else {
    out.Key("AppBy", options.publisher);
    out.Key("CompReg", options.publisher);
  }
  out.Key("VerNum", options.version);
  out.Key("FileNum", std::to_string(names.size()));
  if (!dlls.empty()) {
    out.Add("; DLLs registered with regsvr32 after copying (only those that register themselves):");
  }
  for (size_t i = 0; i < dlls.size() && i < FAMILY_KEYS; ++i) {
    out.Add(std::string(options.registerDlls ? "" : ";") + Key("dll", i + 1) + "=" + dlls[i]);
  }
  out.Add("; Offer a desktop icon and a Quick Launch button for the first link:");
  out.Add(";Desk=1");
  out.Add(";QLaunch=1");
  out.Add("");
}

void LinksSection(Lines& out, const StarterOptions& options, const std::vector<std::string>& programs) {
  out.Add("[Links]");
  if (programs.empty()) {
    out.Add("; A shortcut in the program group for each program, such as:");
    out.Add(";linka=program.exe");
    out.Add(";linkfilea=Program.LNK");
    out.Add(";Desca=What it does");
  }
  for (size_t i = 0; i < programs.size() && i < FAMILY_KEYS; ++i) {
    // One program takes the application's name; several keep their own.
    std::string shortcut = programs.size() == 1 ? options.appName : Stem(programs[i]);
    out.Key(Key("link", i + 1), programs[i]);
    out.Key(Key("linkfile", i + 1), shortcut + ".LNK");
    out.Add(";" + Key("Desc", i + 1) + "=" + shortcut);
  }
  out.Add("");
}

void CopymodeSection(Lines& out, const std::vector<std::string>& names) {
  out.Add("[Copymode]");
  out.Add("; For a file that already exists: 1 replace it (the default), 2 ask, 3 keep it,");
  out.Add("; 8 install this file into the Windows directory instead. One letter per file, in");
  out.Add("; the order the files are packed:");
  // Past the letter 0xFF the keys go on in numbers; a longer list would not build.
  for (size_t i = 0; i < names.size() && i < FAMILY_KEYS; ++i) {
    out.Add("; " + names[i]);
    out.Add(";" + Key("file", i + 1) + "=1");
  }
  out.Add("");
}

}  // namespace

std::string FolderNameFor(const std::string& appName) {
  std::string folder;
  for (char c : appName) {
    if (static_cast<unsigned char>(c) >= 0x20 && std::string_view(kRefusedInNames).find(c) == std::string_view::npos) {
      folder += c;
    }
  }
  size_t first = folder.find_first_not_of(" .");
  if (first == std::string::npos) return "";
  size_t last = folder.find_last_not_of(" .");
  return folder.substr(first, last - first + 1);
}

std::string StarterScript(const StarterOptions& options, const std::vector<std::string>& storedNames) {
  CheckAppName(options.appName);
  CheckValue("--by", options.publisher);
  CheckValue("--version", options.version);
  std::vector<std::string> programs, dlls;
  for (const std::string& name : storedNames) {
    if (!AtTopLevel(name)) continue;
    if (HasExtension(name, ".exe")) programs.push_back(name);
    if (HasExtension(name, ".dll")) dlls.push_back(name);
  }
  Lines out;
  out.Add("; Setup script for " + options.appName + ", started by qxpack init. Lines starting");
  out.Add("; with \";\" are comments: remove the \";\" to use a key.");
  out.Add("");
  InstallSection(out, options, storedNames, programs, dlls);
  LinksSection(out, options, programs);
  CopymodeSection(out, storedNames);
  return out.text;
}

}  // namespace authoring
