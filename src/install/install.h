// The install sequence and its clean-up step.
#pragma once

#include "platform/platform.h"

// The whole installation, run from the background window's start command:
// 1 after a complete installation, 0 when the wizard was cancelled or a
// program file failed.
int RunInstall(sys::Window window);

// The longest installation directory this setup can use: the uninstall
// command (a 256-byte text), the log's path and every path that the
// installation logs below the directory must fit whole, and a logged path
// is read back with at most 254 characters. It depends on the payload's
// file and DLL names and on the length of the Windows directory.
unsigned LongestInstallDir();

// The Install where page's check on Next: 1 when dir can take the
// installation (a full path with a drive, a directory of its own that
// holds none of the system's directories, and no longer than
// LongestInstallDir()); otherwise shows why in a box owned by owner
// (caption "Setup") and returns 0, and the page stays. Call it after the
// start-up has extracted the script, which it reads.
int CheckInstallDir(sys::Window owner, const char* dir);

// Moves the script (by now the uninstall log) into dir as "Uninstal.inf"
// and points ScriptPath there, whether or not the move succeeded; a log
// that could not be placed is reported ("Unable to write the file").
void MoveScriptToInstallDir(const char* dir);

// Starts RunTarget when the user asked for it at the closing question.
void StartApplicationIfAsked();
