// The user interface on the host: the background window is a journal entry
// whose message loop runs the window's two steps one after the other, and
// the wizard walks its pages as the sandbox's script answers them, with the
// texts, the licence loading and the directory rules of the real pages.
#include <string>

#include "platform/host/sandbox.h"
#include "startup/state.h"
#include "ui/background.h"
#include "ui/licence_text.h"
#include "ui/ui.h"
#include "ui/wizard_rules.h"

namespace {

// The background window's state between its two steps.
struct HostWindow {
  bool timer = false;
  bool ended = false;
};
HostWindow g_window;

// Stands for the windows of the program as owners of its boxes.
sys::Window TokenWindow(int& token) { return reinterpret_cast<sys::Window>(&token); }
int g_backgroundToken = 0;
int g_licenceToken = 0;
int g_pageToken = 0;

void NoteText(int templateId, int control, const char* text) {
  host::Current().Note("SetDlgItemTextA " + std::to_string(templateId) + " " + std::to_string(control) + " " +
                       host::Quote(text));
}

// The licence dialog: shown while the licence has not been accepted; the
// script's answer is Accept unless it says Exit Setup. False when Setup ends.
bool ShowLicence(std::string& outcome) {
  host::Sandbox& box = host::Current();
  char* text = nullptr;
  LicenceLoad load = LoadLicenceText(TokenWindow(g_licenceToken), &text);
  if (load != LicenceLoad::Loaded) {
    box.Note(std::string("DialogBoxParamA 104 -> ") + std::to_string(LICENCE_FAILED));
    outcome = "0 (licence not shown)";
    return false;
  }
  box.Note("SetDlgItemTextA 104 1010 " + host::Quote(text));
  sys::ReleaseBlock(text);
  const int result = box.wizard.exitSetup ? LICENCE_EXIT : LICENCE_ACCEPT;
  box.Note("DialogBoxParamA 104 -> " + std::to_string(result));
  if (result != LICENCE_ACCEPT) {
    outcome = "0 (Exit Setup)";
    return false;
  }
  Setup.LicenseAccepted = 1;
  return true;
}

// The Install where page: the edit box shows InstallDir; the picker and
// typing change it; Next takes it. A refused directory keeps the page, and
// the script has no other directory to give, so it ends as a Cancel.
bool ChooseDirectory(std::string& outcome) {
  host::Sandbox& box = host::Current();
  std::string shown = Setup.InstallDir;
  if (box.wizard.picked) {
    bool taken = TakePickedDirectory(box.wizard.picked->c_str());
    box.Note("GetOpenFileNameA " + host::Quote(*box.wizard.picked) + (taken ? " -> taken" : " -> not taken"));
    if (Setup.InstallDir[0] != 0) shown = Setup.InstallDir;
  }
  // The edit box takes no more characters than its limit.
  if (box.wizard.directory) shown = box.wizard.directory->substr(0, DIRECTORY_EDIT_LIMIT);
  if (TakeTypedDirectory(TokenWindow(g_pageToken), shown.c_str()) != 0) {
    outcome = "0 (directory refused, Cancel)";
    return false;
  }
  return true;
}

void ShowFinish() {
  char text[LINE_SIZE];
  ComposeFinishText(text);
  AppendFinishTitle();
  NoteText(FINISH_TEMPLATE, HEADING_CONTROL, Setup.SetupTitle);
  NoteText(FINISH_TEMPLATE, LOWER_TEXT_CONTROL, text);
}

}  // namespace

int CreateBackgroundWindow(sys::Instance, int) {
  host::Sandbox& box = host::Current();
  box.Note(std::string("CreateWindowExA \"Install\" -> ") + (box.failWindow ? "0" : "1"));
  g_window = HostWindow{};
  return box.failWindow ? 0 : 1;
}

// The start command, then the clean-up timer when it was started; the
// window's end posts the quit message with exit code 0.
int RunMessageLoop() {
  const sys::Window window = TokenWindow(g_backgroundToken);
  RunStartCommand(window);
  if (g_window.timer && !g_window.ended) RunCleanupTimer(window);
  return 0;
}

void SetBackgroundText(sys::Window, const char* text) { host::Current().Note("SetWindowTextA " + host::Quote(text)); }

void StartCleanupTimer(sys::Window) {
  g_window.timer = true;
  host::Current().Note("SetTimer 1 10000");
}

void StopCleanupTimer(sys::Window) {
  g_window.timer = false;
  host::Current().Note("KillTimer 1");
}

void PostBackgroundEnd(sys::Window) {
  g_window.ended = true;
  host::Current().Note("PostMessageA WM_DESTROY");
}

int RunWizard(sys::Window, sys::Instance) {
  host::Sandbox& box = host::Current();
  const std::string proposed = "PropertySheetA " + host::Quote(Setup.InstallDir);
  char text[LINE_SIZE];
  ComposeWelcomeHeading(text);
  NoteText(WELCOME_TEMPLATE, HEADING_CONTROL, text);
  ComposeWelcomeText(text);
  NoteText(WELCOME_TEMPLATE, LOWER_TEXT_CONTROL, text);

  std::string outcome = "0 (Cancel)";
  const bool finished = !box.wizard.cancel && (Setup.LicenseAccepted == 1 || ShowLicence(outcome)) &&
                        ChooseDirectory(outcome);
  if (!finished) {
    box.Note(proposed + " -> " + outcome);
    return 0;
  }
  ShowFinish();
  box.Note(proposed + " -> 1 (Finish) " + host::Quote(Setup.InstallDir));
  return 1;
}

void ShowSetupWindow(sys::Window, const char* title) {
  host::Sandbox& box = host::Current();
  box.Note("SetWindowTextA " + host::Quote(title));
  box.Note("ShowWindow 3");
}
