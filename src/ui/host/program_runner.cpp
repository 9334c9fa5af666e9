#include "ui/host/program_runner.h"

#include "platform/host/host_process.h"
#include "platform/platform.h"
#include "script/profile.h"
#include "startup/entry.h"
#include "startup/state.h"

namespace host {

int RunProgram(Sandbox& sandbox, const std::string& modulePath, const std::string& commandLine) {
  Sandbox* previous = CurrentOrNull();
  SetCurrent(&sandbox);
  sandbox.modulePath = modulePath;
  struct EndOfProcess {
    Sandbox* previous;
    ~EndOfProcess() {
      EndProcess();
      SetCurrent(previous);
    }
  } end{previous};
  return ProgramMain(nullptr, commandLine.c_str(), sys::SHOW_DEFAULT);
}

void EndProcess() {
  ProfileDiscard();
  ReleaseStateTexts();
  ReleaseProcessHandles();
}

}  // namespace host
