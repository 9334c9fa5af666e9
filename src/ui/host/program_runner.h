// The program on the host, the counterpart of the Win32 entry point: runs
// the whole program in a sandbox, as if the system had started it.
#pragma once

#include <string>

#include "platform/host/sandbox.h"

namespace host {

// Runs the program in the sandbox as if the system started the file at
// modulePath (a Windows path) with the given full command line; returns its
// exit code. Ends the process afterwards (EndProcess), so runs can follow
// each other in one process. UnansweredQuestion passes through.
int RunProgram(Sandbox& sandbox, const std::string& modulePath, const std::string& commandLine);

// What the end of a process does for the program: closes the files and
// frees the memory it left, forgets the profile cache, and clears the
// program-wide state, so the next run starts like a new process.
void EndProcess();

}  // namespace host
