#include "ui/wizard_rules.h"

#include "install/install.h"
#include "startup/state.h"

namespace {
constexpr char kFinishSuffix[] = " is ready to finish the installation.";
}  // namespace

void ComposeWelcomeHeading(char* text) {
  CopyText(text, LINE_SIZE, "Welcome to ");
  AppendText(text, LINE_SIZE, Setup.SetupTitle);
  AppendText(text, LINE_SIZE, "\n\nThis Setup program will install ");
  AppendText(text, LINE_SIZE, Setup.AppName);
  AppendText(text, LINE_SIZE, " on your computer. If you have a previous version of ");
  AppendText(text, LINE_SIZE, Setup.AppName);
  AppendText(text, LINE_SIZE, " running, close it now, before continuing Setup.");
}

void ComposeWelcomeText(char* text) {
  CopyText(text, LINE_SIZE, "To install ");
  AppendText(text, LINE_SIZE, Setup.AppName);
  AppendText(text, LINE_SIZE, " on your computer now, click Next or press Enter.\n\nTo exit Setup without installing ");
  AppendText(text, LINE_SIZE, Setup.AppName);
  AppendText(text, LINE_SIZE, ", click Cancel at any time.");
}

void AppendFinishTitle() {
  if (EndsWithNoCase(Setup.SetupTitle, kFinishSuffix)) return;
  AppendText(Setup.SetupTitle, TEXT_SIZE, kFinishSuffix);
}

void ComposeFinishText(char* text) {
  CopyText(text, LINE_SIZE, "To install ");
  AppendText(text, LINE_SIZE, Setup.AppName);
  AppendText(text, LINE_SIZE, " on your computer now, click Finish or press Enter.\n\nTo exit Setup without installing, click Cancel.");
}

int TakeTypedDirectory(sys::Window page, const char* typed) {
  char dir[DIRECTORY_EDIT_LIMIT + 1];
  CopyText(dir, typed);
  if (CheckInstallDir(page, dir) == 0) return -1;
  CopyText(Setup.InstallDir, INSTALL_DIR_SIZE, dir);
  CopyText(Setup.WorkDir, TEXT_SIZE, dir);
  return 0;
}

bool TakePickedDirectory(const char* line) {
  if (line[0] == 0 || ContainsText(line, "...")) return false;
  CopyText(Setup.InstallDir, DIRECTORY_EDIT_LIMIT + 1, line);
  return true;
}
