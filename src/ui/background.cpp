#include "ui/background.h"

#include "install/install.h"
#include "startup/state.h"

void RunStartCommand(sys::Window window) {
  if (RunInstall(window) != 0) {
    SetBackgroundText(window, "Setup is cleaning up...");
    StartCleanupTimer(window);
  } else {
    PostBackgroundEnd(window);
  }
}

void RunCleanupTimer(sys::Window window) {
  StopCleanupTimer(window);
  MoveScriptToInstallDir(Setup.InstallDir);
  PostBackgroundEnd(window);
  StartApplicationIfAsked();
}
