#include "platform/host/sandbox.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/platform.h"

namespace host {
namespace {

Sandbox* g_current = nullptr;

constexpr char kUserHome[] = "C:\\users\\user";
constexpr char kLocalMachine[] = "HKEY_LOCAL_MACHINE\\";
constexpr const char* kFreshKeys[] = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
};

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Fold(x) == Fold(y); });
}

// The system drops trailing dots and blanks from a path component.
std::string TrimComponent(std::string_view component) {
  if (component == "." || component == "..") return std::string(component);
  size_t end = component.size();
  while (end > 0 && (component[end - 1] == '.' || component[end - 1] == ' ')) --end;
  return std::string(component.substr(0, end));
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = Fold(c);
  return folded;
}

// The directory's last change, or -1 when it cannot be read.
int64_t ModifiedAt(const fs::path& dir) {
  struct stat info;
  if (::stat(dir.c_str(), &info) != 0) return -1;
  return int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace

// The entry of dir whose name equals name without regard to case, if any
// (the first in byte order when several do).
std::optional<std::string> Sandbox::MatchEntry(const fs::path& dir, const std::string& name) const {
  struct stat info;
  if (::lstat((dir / name).c_str(), &info) == 0) return name;
  int64_t modified = ModifiedAt(dir);
  if (modified < 0) return std::nullopt;
  auto [it, fresh] = listings_.try_emplace(dir.string());
  Listing& listing = it->second;
  if (fresh || listing.modified != modified) {
    listing = Listing{modified, {}};
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
      std::string found = entry->path().filename().string();
      listing.names[Folded(found)].insert(found);
    }
  }
  auto match = listing.names.find(Folded(name));
  if (match == listing.names.end() || match->second.empty()) return std::nullopt;
  return *match->second.begin();
}

void Sandbox::Changed(const fs::path& hostPath) const {
  listings_.erase(hostPath.string());  // a directory removed or replaced lists anew
  auto it = listings_.find(hostPath.parent_path().string());
  if (it == listings_.end()) return;
  Listing& listing = it->second;
  std::string name = hostPath.filename().string();
  std::string folded = Folded(name);
  struct stat info;
  if (::lstat(hostPath.c_str(), &info) == 0) {
    listing.names[folded].insert(name);
  } else if (auto match = listing.names.find(folded); match != listing.names.end()) {
    match->second.erase(name);
  }
  listing.modified = ModifiedAt(hostPath.parent_path());
}

void Sandbox::ForgetListings() const { listings_.clear(); }

UnansweredQuestion::UnansweredQuestion(const std::string& caption_, const std::string& text_)
    : std::runtime_error("no answer for the question \"" + text_ + "\" (caption \"" + caption_ + "\")"),
      caption(caption_),
      text(text_) {}

Sandbox::Sandbox(fs::path root) : root_(std::move(root)) {
  shellFolders = DefaultShellFolders();
  if (fs::exists(RegistryPath())) {
    registry.Load(RegistryPath());
  } else {
    LayOut();
  }
}

std::map<int, std::string> Sandbox::DefaultShellFolders() {
  const std::string home = kUserHome;
  const std::string programs = home + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  return {
      {sys::FOLDER_PROGRAMS, programs},
      {sys::FOLDER_STARTUP, programs + "\\StartUp"},
      {sys::FOLDER_DESKTOP_DIRECTORY, home + "\\Desktop"},
      {sys::FOLDER_APPDATA, home + "\\AppData\\Roaming"},
      {sys::FOLDER_PERSONAL, home + "\\Documents"},
      {sys::FOLDER_PROGRAM_FILES, "C:\\Program Files"},
  };
}

void Sandbox::LayOut() {
  const fs::path drive = root_ / "drive_c";
  for (const char* dir : {"windows/temp", "windows/system32", "Program Files", "users/user/Temp"}) {
    fs::create_directories(drive / dir);
  }
  for (const auto& [folder, path] : shellFolders) {
    if (auto mapped = HostPath(path)) fs::create_directories(*mapped);
  }
  for (const char* key : kFreshKeys) registry.CreateKey(std::string(kLocalMachine) + key);
  SaveRegistry();
}

std::optional<fs::path> Sandbox::HostPath(std::string_view windowsPath) const {
  std::string path(windowsPath);
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.rfind("\\\\", 0) == 0) return std::nullopt;  // network paths lead nowhere here

  fs::path base;
  std::string rest;
  if (path.size() >= 2 && path[1] == ':') {
    char drive = Fold(path[0]);
    if (drive < 'a' || drive > 'z') return std::nullopt;
    base = drive == 'z' ? fs::path("/") : root_ / (std::string("drive_") + drive);
    rest = path.substr(2);
  } else if (!path.empty() && path[0] == '\\') {
    base = root_ / "drive_c";
    rest = path;
  } else {
    // A relative path starts in the Windows directory, the program's current directory here.
    return HostPath(windowsDir + "\\" + path);
  }

  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t next = rest.find('\\', pos);
    if (next == std::string::npos) next = rest.size();
    std::string part = TrimComponent(std::string_view(rest).substr(pos, next - pos));
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }

  fs::path result = base;
  for (const std::string& part : parts) {
    auto match = MatchEntry(result, part);
    result /= match ? *match : part;
  }
  return result;
}

bool Sandbox::Writable(std::string_view windowsPath) const {
  auto mapped = HostPath(windowsPath);
  if (!mapped) return false;
  auto relative = mapped->lexically_relative(root_);
  return !relative.empty() && *relative.begin() != "..";
}

void Sandbox::Note(std::string line) { journal.push_back(std::move(line)); }

const std::vector<std::pair<std::string, std::string>>& Sandbox::FaultOperations() {
  static const std::vector<std::pair<std::string, std::string>> operations = {
      {"CreateFileA", "a file cannot be created for writing (in use, access denied); subject: its path"},
      {"ReadFile", "a read brings nothing, as from a damaged disk; subject: the file's path"},
      {"GetFileSize", "a file's size cannot be queried; subject: the file's path"},
      {"WriteFile", "a write stops short, as on a full disk; subject: the file's path"},
      {"DeleteFileA", "a file cannot be deleted (in use); subject: its path"},
      {"CreateDirectoryA", "a directory cannot be created; subject: its path"},
      {"RemoveDirectoryA", "a directory cannot be removed; subject: its path"},
      {"CopyFileA", "a copy fails; subject: the target's path"},
      {"MoveFileExA", "a move fails; subject: the target's path"},
      {"SetFileAttributesA", "attributes cannot be set; subject: the path"},
      {"RegCreateKeyExA", "a registry key cannot be created or opened; subject: the key's path"},
      {"RegOpenKeyExA", "a registry key cannot be opened; subject: the key's path"},
      {"RegSetValueExA", "a registry value cannot be written; subject: the key's path, a backslash, the name"},
      {"RegDeleteKeyA", "a registry key cannot be deleted; subject: the parent's path, a backslash, the name"},
      {"SHGetSpecialFolderPathA", "a shell folder cannot be found; subject: its path or its CSIDL number"},
      {"CreateShortcut", "a shortcut cannot be saved; subject: the shortcut's path"},
      {"WinExec", "a command cannot be started; subject: the command line"},
      {"CreateProcessA", "a command cannot be started; subject: the command line"},
      {"WaitForSingleObject", "a started command does not end within its bound; subject: the command line"},
      {"GlobalAlloc", "memory cannot be obtained; subject: the size in bytes"},
  };
  return operations;
}

Fault Sandbox::ParseFault(std::string_view text) {
  Fault fault;
  size_t colon = text.find(':');
  std::string_view head = text.substr(0, colon);
  if (colon != std::string_view::npos) fault.pattern = std::string(text.substr(colon + 1));
  if (fault.pattern.empty()) throw std::invalid_argument("an empty pattern after ':' matches nothing");
  size_t hash = head.find('#');
  if (hash != std::string_view::npos) {
    std::string number(head.substr(hash + 1));
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(number) == 0) {
      throw std::invalid_argument("'#' must be followed by a call number from 1");
    }
    fault.nth = static_cast<unsigned>(std::stoul(number));
    head = head.substr(0, hash);
  }
  for (const auto& [name, meaning] : FaultOperations()) {
    if (EqualFolded(name, head)) fault.operation = name;
  }
  if (fault.operation.empty()) {
    std::string names;
    for (const auto& entry : FaultOperations()) names += (names.empty() ? "" : ", ") + entry.first;
    throw std::invalid_argument("unknown operation '" + std::string(head) + "'; known: " + names);
  }
  return fault;
}

bool Sandbox::Injected(std::string_view operation, std::string_view subject) {
  bool fails = false;
  for (Fault& fault : faults) {
    if (fault.operation != operation || !WildcardMatch(fault.pattern, subject)) continue;
    ++fault.seen;
    if (fault.nth == 0 || fault.nth == fault.seen) fails = true;
  }
  return fails;
}

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t starAt = std::string_view::npos, resumeAt = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(text[t]))) {
      ++p;
      ++t;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      t = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> Sandbox::JournalWith(std::string_view prefix) const {
  std::vector<std::string> lines;
  for (const std::string& line : journal) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

void Sandbox::SaveRegistry() const { registry.Save(RegistryPath()); }

Sandbox& Current() {
  if (g_current == nullptr) throw std::logic_error("the host system layer was used outside a sandbox");
  return *g_current;
}

Sandbox* CurrentOrNull() { return g_current; }

void SetCurrent(Sandbox* sandbox) { g_current = sandbox; }

std::string ZDrivePath(const fs::path& linuxPath) {
  std::string path = fs::absolute(linuxPath).lexically_normal().string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace host
