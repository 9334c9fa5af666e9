#include "install/registration.h"

#include "common/text.h"
#include "platform/platform.h"
#include "script/families.h"
#include "startup/state.h"

namespace {

constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The same key as a parent of the removal, named without its closing backslash.
constexpr char kUninstallParent[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kRunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Silent: regsvr32 shows its own result box otherwise, hidden window or not.
constexpr char kRegsvr32[] = "regsvr32 /s ";
// How long the uninstaller waits for one unregistration before it goes on.
constexpr uint32_t kUnregisterWaitMs = 30000;

}  // namespace

int SetRegistryValue(const char* keyPath, const char* name, const char* text, bool remove) {
  // A removal only opens the key: creating it would leave an empty key behind.
  sys::Key key = remove ? sys::RegOpen(nullptr, keyPath, false) : sys::RegCreate(keyPath);
  if (key == nullptr) return 1;
  if (remove) {
    sys::RegDeleteSubkey(key, name);
  } else {
    sys::RegSetText(key, name, text);
  }
  sys::RegClose(key);
  return 1;
}

void RegisterProduct(bool remove) {
  char keyPath[TEXT_SIZE];
  char data[TEXT_SIZE];
  if (remove) {
    SetRegistryValue(kUninstallParent, Setup.AppName, "", true);
    char company[TEXT_SIZE];
    // Without a company the application has no key of its own below "Software".
    if (ReadScriptText(SECTION_INSTALL, "CompReg", company, Setup.ScriptPath) == 0) return;
    CopyText(keyPath, "Software\\");
    AppendText(keyPath, company);
    AppendText(keyPath, "\\");
    AppendText(keyPath, Setup.AppName);
    SetRegistryValue(keyPath, "settings", "", true);
    SetRegistryValue(keyPath, "Recent File List", "", true);
    return;
  }
  CopyText(keyPath, kUninstallKey);
  AppendText(keyPath, Setup.AppName);

  char version[TEXT_SIZE];
  ReadScriptText(SECTION_INSTALL, "VerNum", version, Setup.ScriptPath);
  CopyText(data, Setup.AppName);
  AppendText(data, " - ");
  AppendText(data, version);
  SetRegistryValue(keyPath, "DisplayName", data, false);

  sys::WindowsDir(data, VALUE_READ_SIZE);
  AppendText(data, "\\");
  AppendText(data, UNINSTALLER_NAME);
  AppendText(data, " ");
  AppendText(data, Setup.InstallDir);
  AppendText(data, "\\");
  AppendText(data, SCRIPT_FILE_NAME);
  SetRegistryValue(keyPath, "UninstallString", data, false);
}

void ScheduleGroupConversion() {
  sys::Key runOnce = sys::RegOpen(nullptr, kRunOnceKey, false);
  if (runOnce == nullptr) return;
  sys::Key setupKey = sys::RegOpen(runOnce, "Setup", true);
  if (setupKey != nullptr) {
    sys::RegClose(setupKey);
    sys::RegSetText(runOnce, "Wrapper", "runonce");
  }
  sys::RegSetText(runOnce, "GrpConv", "grpconv -o");
  sys::RegFlush(runOnce);
  sys::RegClose(runOnce);
  sys::Exec("runonce -r", sys::SHOW_NORMAL);
}

void StartDllRegistration(const char* dllPath) {
  char command[LINE_SIZE];
  CopyText(command, kRegsvr32);
  AppendText(command, "\"");
  AppendText(command, dllPath);
  AppendText(command, "\"");
  sys::Exec(command, sys::SHOW_HIDE);
}

void UnregisterDll(const char* dllPath) {
  char command[LINE_SIZE];
  CopyText(command, kRegsvr32);
  AppendText(command, "-u \"");
  AppendText(command, dllPath);
  AppendText(command, "\"");
  sys::ExecAndWait(command, sys::SHOW_HIDE, kUnregisterWaitMs);
}
