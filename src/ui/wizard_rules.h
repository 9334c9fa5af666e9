// What the wizard decides and writes, apart from drawing: the page texts,
// the Finish title, the directory taken from the Install where page and the
// folder picker's take rule. The Win32 pages and the host's scripted wizard
// both use these, so the host tests see the texts the user reads.
#pragma once

#include "common/text.h"
#include "platform/platform.h"

// Identifiers of the wizard's resources and controls.
inline constexpr int WELCOME_TEMPLATE = 102;
inline constexpr int WHERE_TEMPLATE = 107;
inline constexpr int FINISH_TEMPLATE = 101;
inline constexpr int LICENCE_TEMPLATE = 104;
inline constexpr int HEADING_CONTROL = 1003;    // Welcome and Finish: the upper text
inline constexpr int LOWER_TEXT_CONTROL = 1004; // Welcome and Finish: the lower text
inline constexpr int BROWSE_BUTTON = 1007;
inline constexpr int LICENCE_EDIT = 1010;
inline constexpr int DIRECTORY_EDIT = 1024;
// Results of the licence dialog: its two buttons, and the end after a
// licence that could not be shown.
inline constexpr int LICENCE_ACCEPT = 101;
inline constexpr int LICENCE_EXIT = 102;
inline constexpr int LICENCE_FAILED = 0;

// Most characters the Install where edit box takes: what WorkDir holds, so
// InstallDir and WorkDir always agree.
inline constexpr unsigned DIRECTORY_EDIT_LIMIT = TEXT_SIZE - 1;

// The Welcome page's heading and lower text, from SetupTitle and AppName,
// each into a LINE_SIZE buffer and cut at its end.
void ComposeWelcomeHeading(char* text);
void ComposeWelcomeText(char* text);

// Appends " is ready to finish the installation." to SetupTitle, cut at its
// end; a title that already carries it is left alone.
void AppendFinishTitle();
// The Finish page's lower text into a LINE_SIZE buffer.
void ComposeFinishText(char* text);

// Next on the Install where page: a typed directory that can take the
// installation becomes InstallDir and WorkDir, and the answer to the wizard
// is 0 (the page change goes ahead). One that cannot is refused with a box
// saying why, owned by page; InstallDir and WorkDir keep their values and
// the answer is -1 (the page stays).
int TakeTypedDirectory(sys::Window page, const char* typed);

// OK in the folder picker with line as the current-directory line: an
// empty line, or one shortened with "...", is not taken; any other becomes
// InstallDir. True when it was taken.
bool TakePickedDirectory(const char* line);
