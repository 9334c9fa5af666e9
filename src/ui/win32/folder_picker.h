// The folder picker behind the Install where page's Browse button.
#pragma once

#include <windows.h>

// Shows the old-style file-open dialog reshaped into a folder picker. Each
// OK takes the directory it shows into InstallDir; after a confirmed OK the
// page's edit box shows InstallDir. The edit box then has the focus.
void BrowseForFolder(HWND page);
