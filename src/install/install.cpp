// The install sequence: from the script and the wizard to the closing
// question, and the clean-up step that moves the log into place.
#include "install/install.h"

#include "common/text.h"
#include "install/log_room.h"
#include "install/paths.h"
#include "install/registration.h"
#include "install/shortcuts.h"
#include "payload/extract.h"
#include "script/families.h"
#include "script/profile.h"
#include "startup/state.h"
#include "ui/ui.h"

namespace {

// The default directory into WorkDir: the temporary path up to its first
// backslash, "Program Files\" and DefDir ("C:\WINDOWS\TEMP\" and "Tool"
// give "C:\Program Files\Tool").
void ComposeDefaultDirectory() {
  char folder[TEXT_SIZE];
  ReadScriptText(SECTION_INSTALL, "DefDir", folder, Setup.ScriptPath);
  // Without a temporary directory the drive of the system is taken instead.
  if (sys::TempPath(Setup.WorkDir, TEXT_SIZE) == 0) CopyText(Setup.WorkDir, TEXT_SIZE, "C:\\");
  int backslash = FindChar(Setup.WorkDir, '\\');
  if (backslash >= 0) {
    Setup.WorkDir[backslash + 1] = 0;
    AppendText(Setup.WorkDir, TEXT_SIZE, "Program Files\\");
  }
  AppendText(Setup.WorkDir, TEXT_SIZE, folder);
}

// The longest text a log read gives back: a logged path must not be longer.
constexpr unsigned kLogValueMax = VALUE_READ_SIZE - 1;
// "\Uninstal.inf": the log's place below the directory, and its entry.
constexpr unsigned kLogNameLength = 1 + sizeof SCRIPT_FILE_NAME - 1;
// The uninstall command's pieces around the two directories: "\",
// UNINSTALLER_NAME, a blank, then the log's name.
constexpr unsigned kCommandFixedLength = 1 + sizeof UNINSTALLER_NAME - 1 + 1 + kLogNameLength;

// Tells why a directory cannot take the installation. On the Install where
// page the user can then choose another one.
void ShowDirectoryRefusal(sys::Window owner, const char* dir, unsigned longest, bool canChoose) {
  char limit[11];
  FormatUnsigned(limit, longest);
  char text[LINE_SIZE];
  CopyText(text, "Setup cannot install into this directory:\n\n");
  AppendText(text, dir);
  if (canChoose) {
    AppendText(text, "\n\nPlease give the full path of a directory of its own, starting with a drive such as C:\\, "
                     "of at most ");
  } else {
    AppendText(text, "\n\nIts path is longer than the ");
  }
  AppendText(text, limit);
  AppendText(text, canChoose ? " characters." : " characters this setup can use.");
  sys::ShowMessage(owner, text, "Setup", sys::BOX_ICON_WARNING);
}

int ExtractProgramFiles() {
  int count = ProfileGetInt(SECTION_INSTALL, "FileNum", 0, Setup.ScriptPath);
  for (int i = 0; i < count; ++i) {
    char target[TEXT_SIZE];
    CopyText(target, Setup.InstallDir);
    int result = ExtractEntry(Setup.Instance, target, EXTRACT_INSTALL, Setup.ScriptPath);
    if (result != 1) return result;
  }
  return 1;
}

// True when a `file` entry of the log names path.
bool IsLoggedFile(const char* path) {
  FamilyKey file;
  file.Start("file");
  char value[TEXT_SIZE];
  while (ReadScriptText(SECTION_UNINSTALL, file.text, value, Setup.ScriptPath) > 0) {
    if (EqualNoCase(value, path)) return true;
    if (!file.Advance()) break;
  }
  return false;
}

// Where the DLL's file was written: below the installation directory, or
// in the Windows directory when its record went there by Copymode 8.
void LocateDll(const char* name, char* path) {
  JoinWhole(path, VALUE_READ_SIZE, Setup.WorkDir, "\\", name);
  if (IsLoggedFile(path)) return;
  char windows[TEXT_SIZE];
  char inWindows[TEXT_SIZE];
  unsigned length = sys::WindowsDir(windows, TEXT_SIZE);
  const char* separator = length == 0 || windows[length - 1] != '\\' ? "\\" : "";
  if (JoinWhole(inWindows, VALUE_READ_SIZE, windows, separator, name) && IsLoggedFile(inWindows)) {
    CopyText(path, TEXT_SIZE, inWindows);
  }
}

// Logs each "Install" DLL under the same letter in "Uninstall" and starts
// its registration.
void RegisterDlls() {
  FamilyKey dll;
  dll.Start("dll");
  char name[TEXT_SIZE];
  while (ReadScriptText(SECTION_INSTALL, dll.text, name, Setup.ScriptPath) > 0) {
    char path[TEXT_SIZE];
    LocateDll(name, path);
    WriteScriptValue(SECTION_UNINSTALL, dll.text, path, Setup.ScriptPath);
    StartDllRegistration(path);
    if (!dll.Advance()) break;
  }
}

// Copies source over target and deletes the source; when the copy fails,
// moves it, replacing the target. An older read-only, hidden or system
// copy at the target is made replaceable first. True when the target now
// holds the source's contents.
bool MoveOver(const char* source, const char* target) {
  MakeReplaceable(target);
  if (sys::CopyFileOver(source, target)) {
    sys::RemoveFile(source);
    return true;
  }
  return sys::MoveFileReplace(source, target);
}

void InstallDirPath(const char* fileName, char* path) {
  CopyText(path, TEXT_SIZE, Setup.InstallDir);
  AppendText(path, TEXT_SIZE, "\\");
  AppendText(path, TEXT_SIZE, fileName);
}

// The licence and the log's own entry, the directory, and the uninstaller.
// False when the log could not be written to its file: no product may be
// registered whose log is lost.
bool PlaceLicenceAndLog(FamilyKey& fileKey) {
  char path[TEXT_SIZE];
  InstallDirPath(LICENSE_FILE_NAME, path);
  // The directory must exist for the licence and, later, the log to move
  // in, also when the payload has no program files.
  CreateDirectoriesAlong(path);
  MoveOver(Setup.LicensePath, path);
  WriteFamilyValue(fileKey, SECTION_UNINSTALL, path, Setup.ScriptPath);
  InstallDirPath(SCRIPT_FILE_NAME, path);
  WriteFamilyValue(fileKey, SECTION_UNINSTALL, path, Setup.ScriptPath);
  // A flush that fails leaves the next one to write the whole log again,
  // so the last one decides.
  if (!WriteScriptValue(SECTION_UNINSTALL, "dir", Setup.InstallDir, Setup.ScriptPath)) return false;

  sys::WindowsDir(path, VALUE_READ_SIZE);
  AppendText(path, TEXT_SIZE, "\\");
  AppendText(path, TEXT_SIZE, UNINSTALLER_NAME);
  ExtractEntry(Setup.Instance, path, EXTRACT_UNINSTALLER, Setup.ScriptPath);
  return true;
}

void AskToRunApplication(sys::Window window) {
  char question[LINE_SIZE];
  CopyText(question, Setup.AppName);
  AppendText(question, " Setup is complete. If you need help getting started,\nclick the ");
  AppendText(question, Setup.AppName);
  AppendText(question, " Help menu item on your Start Menu.\n\nRun ");
  AppendText(question, Setup.AppName);
  AppendText(question, "?");
  if (sys::ShowMessage(window, question, "Setup Complete", sys::BOX_YESNO) == sys::ID_YES) Setup.RunAfterFinish = 1;
}

void RemoveTemporaryFiles() {
  sys::RemoveFile(Setup.ScriptPath);
  sys::RemoveFile(Setup.LicensePath);
}

}  // namespace

unsigned LongestInstallDir() {
  int count = ProfileGetInt(SECTION_INSTALL, "FileNum", 0, Setup.ScriptPath);
  unsigned longestName = ScanInstalledNames(Setup.Instance, count, Setup.ScriptPath).longest;
  FamilyKey dll;
  dll.Start("dll");
  char name[TEXT_SIZE];
  for (unsigned n; (n = ReadScriptText(SECTION_INSTALL, dll.text, name, Setup.ScriptPath)) > 0;) {
    if (n > longestName) longestName = n;
    if (!dll.Advance()) break;
  }
  char windows[TEXT_SIZE];
  unsigned windowsLength = sys::WindowsDir(windows, VALUE_READ_SIZE);

  // The log's own entry (and the uninstaller's command tail) names it.
  int longest = static_cast<int>(kLogValueMax - kLogNameLength);
  // The uninstall command is registered from a 256-byte text.
  int command = static_cast<int>(TEXT_SIZE - 1) - static_cast<int>(windowsLength + kCommandFixedLength);
  // Every file and DLL below the directory is logged with its path.
  int files = static_cast<int>(kLogValueMax) - 1 - static_cast<int>(longestName);
  if (command < longest) longest = command;
  if (files < longest) longest = files;
  return longest > 0 ? static_cast<unsigned>(longest) : 0;
}

int CheckInstallDir(sys::Window owner, const char* dir) {
  unsigned longest = LongestInstallDir();
  if (IsPlainDirectory(dir) && !HoldsSystemDirectory(dir) && TextLength(dir) <= longest) return 1;
  ShowDirectoryRefusal(owner, dir, longest, true);
  return 0;
}

int RunInstall(sys::Window window) {
  Setup.RunAfterFinish = 0;
  ComposeDefaultDirectory();
  ReadScriptText(SECTION_INSTALL, "AppName", Setup.AppName, Setup.ScriptPath);
  ReadScriptText(SECTION_INSTALL, "AppBy", Setup.AppBy, Setup.ScriptPath);
  CopyText(Setup.InstallDir, INSTALL_DIR_SIZE, Setup.WorkDir);
  CopyText(Setup.SetupTitle, TEXT_SIZE, Setup.AppName);
  AppendText(Setup.SetupTitle, TEXT_SIZE, " Setup");
  ShowSetupWindow(window, Setup.SetupTitle);

  // A payload whose entries the log cannot hold could never be removed whole.
  if (!LogHasRoom(Setup.ScriptPath)) {
    sys::ShowMessage(nullptr, "File Error!", "Setup", sys::BOX_ICON_ERROR);
    RemoveTemporaryFiles();
    return 0;
  }
  // A default directory too long for what must fit below it would only be
  // cut later: nothing is written into it.
  unsigned longest = LongestInstallDir();
  if (TextLength(Setup.InstallDir) > longest) {
    ShowDirectoryRefusal(window, Setup.InstallDir, longest, false);
    RemoveTemporaryFiles();
    return 0;
  }
  // A wizard that could not even be created (-1) is no consent to install.
  if (RunWizard(window, Setup.Instance) <= 0) {
    RemoveTemporaryFiles();
    return 0;
  }
  if (ExtractProgramFiles() != 1) {
    sys::ShowMessage(window, "Setup Error!", "Setup Error!", sys::BOX_OK);
    return 0;
  }
  RegisterDlls();

  FamilyKey fileKey;
  fileKey.Start("file");
  ProbeFamily(fileKey, SECTION_UNINSTALL, Setup.ScriptPath, VALUE_READ_SIZE);
  if (!PlaceLicenceAndLog(fileKey)) {
    ShowWriteError(Setup.ScriptPath);
    sys::ShowMessage(window, "Setup Error!", "Setup Error!", sys::BOX_OK);
    return 0;
  }
  RegisterProduct(false);
  ScheduleGroupConversion();
  RunShortcutPhase(fileKey);
  AskToRunApplication(window);
  return 1;
}

void MoveScriptToInstallDir(const char* dir) {
  char target[TEXT_SIZE];
  CopyText(target, dir);
  AppendText(target, "\\");
  AppendText(target, SCRIPT_FILE_NAME);
  // Entries whose flush failed are written now, before the file moves.
  bool written = ProfileFlush(Setup.ScriptPath);
  bool moved = MoveOver(Setup.ScriptPath, target);
  CopyText(Setup.ScriptPath, TEXT_SIZE, target);
  // Without its log in place the product cannot be removed: say so.
  if (!written || !moved) ShowWriteError(target);
}

void StartApplicationIfAsked() {
  if (Setup.RunAfterFinish == 0 || Setup.RunTarget[0] == 0) return;
  // A path with a blank is quoted, so the system cannot start a program
  // named by its first word instead.
  char command[LINE_SIZE];
  bool quote = FindChar(Setup.RunTarget, ' ') >= 0;
  CopyText(command, quote ? "\"" : "");
  AppendText(command, Setup.RunTarget);
  AppendText(command, quote ? "\"" : "");
  sys::Exec(command, sys::SHOW_NORMAL);
}
