// The background window's two steps, the same on both builds: the Win32
// window procedure runs them from its start command and its timer, the
// host's message loop runs them one after the other.
#pragma once

#include "platform/platform.h"

// The start command: runs the install sequence. After a complete
// installation the window says "Setup is cleaning up..." and starts the
// clean-up timer; otherwise it posts its own end.
void RunStartCommand(sys::Window window);

// The clean-up timer: stops the timer, moves the log into the installation
// directory, posts the window's end and then, while the window is still on
// the screen, starts the application if the user asked for it.
void RunCleanupTimer(sys::Window window);

// What each build does to its background window for these steps.
void SetBackgroundText(sys::Window window, const char* text);
void StartCleanupTimer(sys::Window window);
void StopCleanupTimer(sys::Window window);
// Posts WM_DESTROY to the window; its handling posts the quit message.
void PostBackgroundEnd(sys::Window window);
