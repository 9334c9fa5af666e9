// The setup wizard: Welcome (with the licence dialog behind its first
// Next), Install where (with the folder picker behind Browse) and Finish,
// as a wizard-style property sheet over the background window.
#include <windows.h>
#include <commctrl.h>
#include <stddef.h>
#include <prsht.h>

#include "startup/state.h"
#include "ui/licence_text.h"
#include "ui/ui.h"
#include "ui/win32/folder_picker.h"
#include "ui/wizard_rules.h"

namespace {

// A page record as the wizard reads it: PROPSHEETPAGEA up to its
// version-2 end. The wizard steps through the array by each record's
// dwSize, so the records lie at that distance from each other.
struct PageRecord {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;
  HICON hIcon;
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT* pcRefParent;
  LPCSTR pszHeaderTitle;
  LPCSTR pszHeaderSubTitle;
};
static_assert(offsetof(PageRecord, pcRefParent) == offsetof(PROPSHEETPAGEA, pcRefParent) &&
              offsetof(PageRecord, pszHeaderSubTitle) == offsetof(PROPSHEETPAGEA, pszHeaderSubTitle));
#ifndef _WIN64
// The sizes that Windows 95 and NT 4 accept.
static_assert(sizeof(PageRecord) == 48);
static_assert(sizeof(PROPSHEETHEADERA) == 52);
#endif

constexpr DWORD kWizardFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_NOAPPLYNOW;
static_assert(kWizardFlags == 0xA8);

// Set when something inside the wizard ended Setup with the quit message:
// the wizard's own result is then no consent to install.
int WizardAborted = 0;

void QuitSetup() {
  WizardAborted = 1;
  PostQuitMessage(0);
}

// The page's answer to a notification, which the wizard reads when the
// dialog procedure returns TRUE.
INT_PTR Answer(HWND page, LONG_PTR result) {
  SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
  return TRUE;
}

// The buttons are posted, so they take effect after the notification.
void PostButtons(HWND page, LPARAM mask) { PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, mask); }

UINT NotificationCode(LPARAM lParam) { return reinterpret_cast<const NMHDR*>(lParam)->code; }

// ---- Licence dialog ---------------------------------------------------------

void OnLicenceInit(HWND dialog) {
  char* text = nullptr;
  LicenceLoad result = LoadLicenceText(reinterpret_cast<sys::Window>(dialog), &text);
  if (result == LicenceLoad::Loaded) {
    SetDlgItemTextA(dialog, LICENCE_EDIT, text);
    SetFocus(GetDlgItem(dialog, LICENCE_EDIT));
    sys::ReleaseBlock(text);
    return;
  }
  if (LoadFailureQuits(result)) QuitSetup();
  EndDialog(dialog, LICENCE_FAILED);
}

// Only Accept and Exit Setup end the dialog: Enter, Esc and the close box
// arrive as other commands and do nothing.
INT_PTR CALLBACK LicenseDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    OnLicenceInit(dialog);
  } else if (message == WM_COMMAND && (LOWORD(wParam) == LICENCE_ACCEPT || LOWORD(wParam) == LICENCE_EXIT)) {
    EndDialog(dialog, LOWORD(wParam));
  }
  return FALSE;
}

// ---- Welcome page -------------------------------------------------------------

void OnWelcomeInit(HWND page) {
  char text[LINE_SIZE];
  ComposeWelcomeHeading(text);
  SetDlgItemTextA(page, HEADING_CONTROL, text);
  ComposeWelcomeText(text);
  SetDlgItemTextA(page, LOWER_TEXT_CONTROL, text);
}

// Next shows the licence dialog until it has been accepted once; anything
// but Accept ends Setup.
void OnWelcomeNext(HWND page) {
  if (Setup.LicenseAccepted == 1) return;
  INT_PTR result = DialogBoxParamA(reinterpret_cast<HINSTANCE>(Setup.Instance), MAKEINTRESOURCEA(LICENCE_TEMPLATE),
                                   page, LicenseDlgProc, 0);
  if (result == LICENCE_ACCEPT) {
    Setup.LicenseAccepted = 1;
  } else {
    QuitSetup();
  }
}

INT_PTR OnWelcomeNotify(HWND page, UINT code) {
  switch (code) {
    case PSN_SETACTIVE:
      PostButtons(page, PSWIZB_NEXT);
      return Answer(page, 0);
    case PSN_WIZNEXT:
      OnWelcomeNext(page);
      return Answer(page, 0);
    case PSN_KILLACTIVE:
    case PSN_RESET:
      return Answer(page, 0);
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnWelcomeInit(page);
      return Answer(page, 0);
    case WM_NOTIFY:
      return OnWelcomeNotify(page, NotificationCode(lParam));
    default:
      return FALSE;
  }
}

// ---- Install where page -------------------------------------------------------

void ShowInstallDir(HWND page) { SendDlgItemMessageA(page, DIRECTORY_EDIT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Setup.InstallDir)); }

// Next: the typed directory becomes InstallDir and WorkDir, unless it is
// refused. Its result is the page's answer: -1 keeps the page.
LONG_PTR OnWhereNext(HWND page) {
  char typed[DIRECTORY_EDIT_LIMIT + 1];
  SendDlgItemMessageA(page, DIRECTORY_EDIT, WM_GETTEXT, sizeof typed, reinterpret_cast<LPARAM>(typed));
  return TakeTypedDirectory(reinterpret_cast<sys::Window>(page), typed);
}

INT_PTR OnWhereNotify(HWND page, UINT code) {
  switch (code) {
    case PSN_SETACTIVE:
      PostButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
      ShowInstallDir(page);
      return Answer(page, 0);
    case PSN_RESET:
      ShowInstallDir(page);
      return Answer(page, 0);
    case PSN_WIZNEXT:
      return Answer(page, OnWhereNext(page));
    case PSN_KILLACTIVE:
    case PSN_WIZBACK:  // the typed text is not kept
      return Answer(page, 0);
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK WherePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageA(page, DIRECTORY_EDIT, EM_LIMITTEXT, DIRECTORY_EDIT_LIMIT, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) != BROWSE_BUTTON) return TRUE;
      BrowseForFolder(page);
      return FALSE;
    case WM_NOTIFY:
      return OnWhereNotify(page, NotificationCode(lParam));
    default:
      return FALSE;
  }
}

// ---- Finish page --------------------------------------------------------------

void OnFinishInit(HWND page) {
  char text[LINE_SIZE];
  ComposeFinishText(text);
  AppendFinishTitle();
  SetDlgItemTextA(page, HEADING_CONTROL, Setup.SetupTitle);
  SetDlgItemTextA(page, LOWER_TEXT_CONTROL, text);
}

INT_PTR OnFinishNotify(HWND page, UINT code) {
  switch (code) {
    case PSN_SETACTIVE:
      PostButtons(page, PSWIZB_BACK | PSWIZB_FINISH);
      return Answer(page, 0);
    case PSN_KILLACTIVE:
    case PSN_RESET:
    case PSN_WIZBACK:
    case PSN_WIZFINISH:
      return Answer(page, 0);
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK FinishPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnFinishInit(page);
      return TRUE;
    case WM_NOTIFY:
      return OnFinishNotify(page, NotificationCode(lParam));
    default:
      return FALSE;
  }
}

struct WizardPage {
  int templateId;
  const char* title;
  DLGPROC procedure;
};
constexpr WizardPage kPages[] = {
    {WELCOME_TEMPLATE, "Welcome", WelcomePageProc},
    {WHERE_TEMPLATE, "Install where", WherePageProc},
    {FINISH_TEMPLATE, "Finish", FinishPageProc},
};
constexpr unsigned kPageCount = sizeof kPages / sizeof kPages[0];

}  // namespace

int RunWizard(sys::Window parent, sys::Instance instance) {
  PageRecord pages[kPageCount] = {};
  for (unsigned i = 0; i < kPageCount; ++i) {
    pages[i].dwSize = sizeof(PageRecord);
    pages[i].dwFlags = PSP_DEFAULT;
    pages[i].hInstance = reinterpret_cast<HINSTANCE>(instance);
    pages[i].pszTemplate = MAKEINTRESOURCEA(kPages[i].templateId);
    pages[i].pszTitle = kPages[i].title;
    pages[i].pfnDlgProc = kPages[i].procedure;
  }
  PROPSHEETHEADERA header = {};
  header.dwSize = sizeof header;
  header.dwFlags = kWizardFlags;
  header.hwndParent = reinterpret_cast<HWND>(parent);
  header.pszCaption = Setup.SetupTitle;
  header.nPages = kPageCount;
  header.nStartPage = 0;
  header.ppsp = reinterpret_cast<LPCPROPSHEETPAGEA>(pages);

  WizardAborted = 0;
  INT_PTR result = PropertySheetA(&header);
  return WizardAborted != 0 ? 0 : static_cast<int>(result);
}
