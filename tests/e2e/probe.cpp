// qxprobe: reads the setup's windows from outside, for the end-to-end
// scenarios, where window titles cannot tell enough. It runs in the same
// Wine prefix as the setup, finds the setup by its background window's
// class ("Install") and looks among that thread's dialogs by their
// controls, so it finds the wizard whatever its title bar shows.
//
//   qxprobe find KIND      the X window of KIND: "<x-window-id> <title>"
//   qxprobe dump KIND      KIND and its controls, one a line:
//                            xwindow <x-window-id>
//                            window <x> <y> <w> <h> "<title>"
//                            client <x> <y> <w> <h>     (screen coordinates)
//                            page <index>               (wizard: the current page)
//                            focus <control id>
//                            control <id> <class> <style> <visible> <enabled> <x> <y> <w> <h> "<text>"
//                          (the wizard's controls are its buttons and the current page's)
//   qxprobe entry TEXT     the screen point "<x> <y>" at the middle of the
//                          picker's directory list entry TEXT (any case)
//   qxprobe move           asks the background window to move and to change
//                          size, then prints its rectangle before and after
//
// KIND is background, wizard, licence, picker or box (a message box; Wine
// traces only the first 300 or so characters of its text). Exit status 1
// when it is not there. Texts are printed with line breaks as "|".
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kNextButton = 12324;  // the wizard's own Next button
constexpr int kLicenceText = 1010;
constexpr int kDirectoryList = 1121;
constexpr int kMessageBoxIcon = 1088;  // a message box's icon; the picker has one too
constexpr UINT kCurrentPage = WM_USER + 118;  // PSM_GETCURRENTPAGEHWND
constexpr UINT kPageIndex = WM_USER + 129;    // PSM_HWNDTOINDEX

HWND Background() { return FindWindowA("Install", nullptr); }

struct Search {
  int control;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  char className[64];
  GetClassNameA(window, className, sizeof className);
  if (IsWindowVisible(window) && std::strcmp(className, "#32770") == 0 && GetDlgItem(window, search->control) != nullptr &&
      (search->control != kMessageBoxIcon || GetDlgItem(window, kDirectoryList) == nullptr)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND Find(const char* kind) {
  HWND background = Background();
  if (background == nullptr) return nullptr;
  if (std::strcmp(kind, "background") == 0) return background;
  Search search = {0, nullptr};
  if (std::strcmp(kind, "wizard") == 0) search.control = kNextButton;
  if (std::strcmp(kind, "licence") == 0) search.control = kLicenceText;
  if (std::strcmp(kind, "picker") == 0) search.control = kDirectoryList;
  if (std::strcmp(kind, "box") == 0) search.control = kMessageBoxIcon;
  if (search.control == 0) return nullptr;
  EnumThreadWindows(GetWindowThreadProcessId(background, nullptr), MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void PrintText(const char* text) {
  std::putchar('"');
  for (const char* c = text; *c != 0; ++c) {
    if (*c == '\r') continue;
    std::putchar(*c == '\n' ? '|' : *c);
  }
  std::putchar('"');
}

void ReadText(HWND window, char* text, int size) {
  DWORD_PTR length = 0;
  text[0] = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &length);
}

void PrintRect(const char* label, RECT box) {
  std::printf("%s %ld %ld %ld %ld", label, box.left, box.top, box.right - box.left, box.bottom - box.top);
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  char className[64], text[4096];
  GetClassNameA(control, className, sizeof className);
  ReadText(control, text, sizeof text);
  RECT box;
  GetWindowRect(control, &box);
  std::printf("control %d %s 0x%lx %d %d %ld %ld %ld %ld ", GetDlgCtrlID(control), className,
              static_cast<unsigned long>(GetWindowLongA(control, GWL_STYLE)), IsWindowVisible(control) ? 1 : 0,
              IsWindowEnabled(control) ? 1 : 0, box.left, box.top, box.right - box.left, box.bottom - box.top);
  PrintText(text);
  std::putchar('\n');
  return TRUE;
}

// The direct children only: a wizard's page is one of them, its controls
// are listed apart.
BOOL CALLBACK PrintDirectChild(HWND control, LPARAM parent) {
  if (GetParent(control) == reinterpret_cast<HWND>(parent)) PrintControl(control, 0);
  return TRUE;
}

// The X window that shows a window under Wine.
unsigned long XWindow(HWND window) {
  return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(GetPropA(window, "__wine_x11_whole_window")));
}

void Dump(HWND window) {
  std::printf("xwindow %lu\n", XWindow(window));
  char text[512];
  ReadText(window, text, sizeof text);
  RECT box;
  GetWindowRect(window, &box);
  PrintRect("window", box);
  std::putchar(' ');
  PrintText(text);
  std::putchar('\n');
  RECT client;
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  PrintRect("client", client);
  std::putchar('\n');
  GUITHREADINFO thread = {};
  thread.cbSize = sizeof thread;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) && thread.hwndFocus != nullptr) {
    std::printf("focus %d\n", GetDlgCtrlID(thread.hwndFocus));
  }
  HWND page = nullptr;
  if (GetDlgItem(window, kNextButton) != nullptr) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, kCurrentPage, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
    page = reinterpret_cast<HWND>(result);
    SendMessageTimeoutA(window, kPageIndex, reinterpret_cast<WPARAM>(page), 0, SMTO_ABORTIFHUNG, 2000, &result);
    std::printf("page %d\n", page != nullptr ? static_cast<int>(result) : -1);
  }
  EnumChildWindows(window, PrintDirectChild, reinterpret_cast<LPARAM>(window));
  if (page != nullptr) EnumChildWindows(page, PrintControl, 0);
}

int Entry(const char* name) {
  HWND picker = Find("picker");
  HWND list = picker != nullptr ? GetDlgItem(picker, kDirectoryList) : nullptr;
  if (list == nullptr) return 1;
  char bracketed[300];
  std::snprintf(bracketed, sizeof bracketed, "[%s]", name);
  DWORD_PTR index = 0;
  SendMessageTimeoutA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(bracketed),
                      SMTO_ABORTIFHUNG, 2000, &index);
  if (static_cast<LRESULT>(index) == LB_ERR) return 1;
  SendMessageTimeoutA(list, LB_SETTOPINDEX, index, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
  RECT item = {};
  DWORD_PTR ok = 0;
  SendMessageTimeoutA(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item), SMTO_ABORTIFHUNG, 2000, &ok);
  POINT middle = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ClientToScreen(list, &middle);
  std::printf("%ld %ld\n", middle.x, middle.y);
  return 0;
}

int Move() {
  HWND background = Background();
  if (background == nullptr) return 1;
  RECT box;
  GetWindowRect(background, &box);
  PrintRect("before", box);
  std::putchar('\n');
  SetWindowPos(background, nullptr, 100, 80, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  MoveWindow(background, 50, 40, 300, 200, TRUE);
  GetWindowRect(background, &box);
  PrintRect("after", box);
  std::putchar('\n');
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "entry") == 0) return Entry(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "move") == 0) return Move();
  if (argc != 3) {
    std::fputs("usage: qxprobe find|dump KIND | entry TEXT | move\n", stderr);
    return 2;
  }
  HWND window = Find(argv[2]);
  if (window == nullptr) return 1;
  if (std::strcmp(argv[1], "find") == 0) {
    char title[512];
    ReadText(window, title, sizeof title);
    std::printf("%lu ", XWindow(window));
    PrintText(title);
    std::putchar('\n');
  } else {
    Dump(window);
  }
  std::fflush(stdout);
  return 0;
}
