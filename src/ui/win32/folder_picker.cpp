// The folder picker: the platform's old-style file-open dialog with a hook
// that pushes the file column out of view, narrows the dialog, and takes
// the current-directory line as the installation directory on OK.
#include "ui/win32/folder_picker.h"

#include <commdlg.h>
#include <stddef.h>
#include <dlgs.h>

#include "startup/state.h"
#include "ui/wizard_rules.h"

namespace {

#ifndef _WIN64
// The request size that Windows 95 and NT 4 accept.
static_assert(offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR) == 76);
#endif

constexpr DWORD kPickerFlags =
    OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLEHOOK | OFN_NOVALIDATE | OFN_NONETWORKBUTTON | OFN_LONGNAMES;
static_assert(kPickerFlags == 0x22012C);

// Set when the dialog starts; the first paint lays the dialog out anew.
int PickerNeedsLayout = 0;

// Moves a control to a client position, keeping its size unless widened.
void PlaceControl(HWND dialog, int id, int x, int y, int extraWidth) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return;
  RECT box;
  GetWindowRect(control, &box);
  MoveWindow(control, x, y, box.right - box.left + extraWidth, box.bottom - box.top, TRUE);
}

// Scrolls the file column out of view, narrows the dialog by as much, and
// puts OK, Cancel and the current-directory line into the space left.
void LayOutPicker(HWND dialog) {
  PickerNeedsLayout = 0;
  HWND files = GetDlgItem(dialog, lst1);
  if (files == nullptr) return;
  RECT list, frame;
  GetWindowRect(files, &list);
  GetWindowRect(dialog, &frame);
  POINT corner = {list.right, list.bottom};
  ScreenToClient(dialog, &corner);
  const int right = corner.x;
  ScrollWindowEx(dialog, -(right + 1), 0, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
  SetWindowPos(dialog, HWND_TOP, 0, 0, (frame.right - frame.left) - right + 16, frame.bottom - frame.top, SWP_NOMOVE);
  PlaceControl(dialog, IDCANCEL, 180, 100, 0);
  PlaceControl(dialog, IDOK, 180, 60, 0);
  PlaceControl(dialog, stc1, 20, 30, 100);
  SetFocus(GetDlgItem(dialog, lst2));
}

void TakeShownDirectory(HWND dialog) {
  char line[TEXT_SIZE];
  GetDlgItemTextA(dialog, stc1, line, sizeof line);
  TakePickedDirectory(line);
}

// Returns 0 for every message, so the dialog's own handling always follows.
UINT_PTR CALLBACK FolderPickerHook(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      PickerNeedsLayout = 1;
      SetDlgItemTextA(dialog, stc1, "");
      break;
    case WM_PAINT:
      if (PickerNeedsLayout == 1) LayOutPicker(dialog);
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) TakeShownDirectory(dialog);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

void BrowseForFolder(HWND page) {
  char file[TEXT_SIZE];
  CopyText(file, "*.*");
  OPENFILENAMEA request = {};
  request.lStructSize = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR);
  request.hwndOwner = page;
  request.lpstrFilter = "*.*\0*.*\0";  // one filter; the literal's own zero closes the list
  request.nFilterIndex = 0;
  request.lpstrFile = file;
  request.nMaxFile = sizeof file;
  request.lpstrTitle = "Select directory";
  request.Flags = kPickerFlags;
  request.lpfnHook = FolderPickerHook;
  if (GetOpenFileNameA(&request) && Setup.InstallDir[0] != 0) SetDlgItemTextA(page, DIRECTORY_EDIT, Setup.InstallDir);
  SetFocus(GetDlgItem(page, DIRECTORY_EDIT));
}
