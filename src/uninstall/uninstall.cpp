// The uninstall sequence: confirms, then removes what the log names, in the
// order the log gives, and the registry entries.
//
// The log is read whole before the first removal: the profile service keeps
// serving the text it loaded, so deleting the log itself in the middle of
// the file walk loses none of the entries after it.
//
// The log is a file in a directory that users may be able to write, so the
// sequence acts only where an installation puts things: files below the
// installation directory or the Windows directory (Copymode 8), shortcuts
// directly in the program group and the first link's copies on the desktop
// and in Quick Launch; directories below the installation directory, the
// installation directory itself, and the program group directly in the
// Programs folder. A log whose directory is no plain full path of its own
// is refused with the error box. Whatever is refused or stays is counted,
// and the report says that some files could not be removed.
#include "uninstall/uninstall.h"

#include "common/text.h"
#include "install/paths.h"
#include "install/registration.h"
#include "install/shortcuts.h"
#include "payload/extract.h"
#include "platform/platform.h"
#include "script/families.h"
#include "script/profile.h"
#include "startup/state.h"

namespace {

constexpr char kCaption[] = "Uninstall";

// Logged things that were refused or are still there after their removal.
unsigned g_leftovers = 0;

// Where the installation puts files outside its directory, as far as this
// system and the log can tell; an empty text where nothing may go.
struct Places {
  char windows[TEXT_SIZE];
  char group[TEXT_SIZE];           // the log's "linkdir", when it lies directly in Programs
  char desktopCopy[TEXT_SIZE];     // the first link's shortcut on the desktop
  char quickLaunchCopy[TEXT_SIZE]; // and in Quick Launch
};

bool Confirmed() {
  CopyText(Setup.AppBy, TEXT_SIZE, "Are you sure you want to completely\nremove ");
  AppendText(Setup.AppBy, TEXT_SIZE, Setup.AppName);
  AppendText(Setup.AppBy, TEXT_SIZE, " from your computer?");
  return sys::ShowMessage(nullptr, Setup.AppBy, kCaption, sys::BOX_ICON_QUESTION | sys::BOX_YESNO) == sys::ID_YES;
}

// A shortcut's file name as the installation uses it: one name, no path.
bool IsPlainFileName(const char* name) {
  return StaysInside(name) && FindChar(name, '\\') < 0 && FindChar(name, '/') < 0;
}

void FindPlaces(const char* linkFile, Places& places) {
  sys::WindowsDir(places.windows, TEXT_SIZE);
  unsigned length = TextLength(places.windows);
  if (length > 0 && places.windows[length - 1] == '\\') places.windows[length - 1] = 0;

  char programs[TEXT_SIZE];
  if (ReadScriptText(SECTION_UNINSTALL, "linkdir", Setup.LicensePath, Setup.ScriptPath) > 0) {
    if (ShellFolderPath(sys::FOLDER_PROGRAMS, false, "", "", programs) &&
        LiesDirectlyIn(Setup.LicensePath, programs)) {
      CopyText(places.group, TEXT_SIZE, Setup.LicensePath);
    } else {
      ++g_leftovers;
    }
  }
  if (IsPlainFileName(linkFile)) {
    ShellFolderPath(sys::FOLDER_DESKTOP_DIRECTORY, false, "\\", linkFile, places.desktopCopy);
    ShellFolderPath(sys::FOLDER_APPDATA, false, QUICK_LAUNCH_SUFFIX, linkFile, places.quickLaunchCopy);
  }
}

bool IsRegistrationPlace(const char* path, const Places& places) {
  return LiesBelow(path, Setup.WorkDir) || LiesBelow(path, places.windows);
}

bool IsFilePlace(const char* path, const Places& places) {
  return IsRegistrationPlace(path, places) || LiesDirectlyIn(path, places.group) ||
         (places.desktopCopy[0] != 0 && EqualNoCase(path, places.desktopCopy)) ||
         (places.quickLaunchCopy[0] != 0 && EqualNoCase(path, places.quickLaunchCopy));
}

bool StillThere(const char* path) { return sys::GetAttributes(path) != sys::INVALID_ATTRIBUTES; }

// A logged path that is not acted on counts when something is there. A path
// that ends in a backslash (a shortcut without a file name) names no file.
void Refuse(const char* path) {
  unsigned n = TextLength(path);
  if (n > 0 && path[n - 1] != '\\' && StillThere(path)) ++g_leftovers;
}

// The first link's shortcuts outside the program group, by name.
void RemoveShortcutCopies(const char* fileName) {
  if (!IsPlainFileName(fileName)) return;
  struct Place {
    int folder;
    const char* suffix;
  };
  static constexpr Place kPlaces[] = {
      {sys::FOLDER_STARTUP, "\\"},
      {sys::FOLDER_APPDATA, QUICK_LAUNCH_SUFFIX},
      {sys::FOLDER_DESKTOP_DIRECTORY, "\\"},
  };
  for (const Place& place : kPlaces) {
    char path[TEXT_SIZE];
    if (ShellFolderPath(place.folder, false, place.suffix, fileName, path)) sys::RemoveFile(path);
  }
}

// Calls act with each value of the family, from 'a' to the first empty one.
template <typename Act>
void Walk(const char* prefix, Act act) {
  FamilyKey key;
  key.Start(prefix);
  while (ReadScriptText(SECTION_UNINSTALL, key.text, Setup.ScratchText, Setup.ScriptPath) > 0) {
    act(Setup.ScratchText);
    if (!key.Advance()) break;
  }
}

void RemoveDirectory(const char* path) {
  if (!sys::RemoveDir(path) && StillThere(path)) ++g_leftovers;
}

}  // namespace

int RunUninstall() {
  g_leftovers = 0;
  ReadScriptText(SECTION_UNINSTALL, "dir", Setup.WorkDir, Setup.ScriptPath);
  ReadScriptText(SECTION_INSTALL, "AppName", Setup.AppName, Setup.ScriptPath);
  if (!Confirmed()) return 0;
  // A directory that is no place of its own (a drive, the Windows
  // directory, a path with ".." in it) would let the log name anything.
  if (Setup.AppName[0] == 0 || !IsPlainDirectory(Setup.WorkDir) || HoldsSystemDirectory(Setup.WorkDir)) {
    ShowUninstallError();
    return 0;
  }

  ReadScriptText(SECTION_LINKS, "linkfilea", Setup.ScratchText, Setup.ScriptPath);
  Places places = {};
  FindPlaces(Setup.ScratchText, places);
  RemoveShortcutCopies(Setup.ScratchText);
  Walk("dll", [&places](const char* path) {
    if (IsRegistrationPlace(path, places)) {
      UnregisterDll(path);
    } else {
      Refuse(path);
    }
  });
  // Only after every unregistration has ended do the files go.
  Walk("file", [&places](const char* path) {
    if (!IsFilePlace(path, places)) {
      Refuse(path);
      return;
    }
    // The installation gives files their attributes; clear them so they can go.
    MakeReplaceable(path);
    if (!sys::RemoveFile(path) && StillThere(path)) ++g_leftovers;
  });
  // A directory is logged once per file in it, and an outer one can come
  // before the ones inside it: a removal that fails here may succeed at a
  // later entry. One that stays keeps the installation directory too, which
  // the report tells.
  Walk("dire", [](const char* subdirectory) {
    char path[TEXT_SIZE];
    if (!StaysInside(subdirectory) || !JoinWhole(path, TEXT_SIZE, Setup.WorkDir, "\\", subdirectory)) {
      ++g_leftovers;
      return;
    }
    sys::RemoveDir(path);
  });
  sys::RemoveDir(Setup.WorkDir);
  if (places.group[0] != 0) RemoveDirectory(places.group);
  RegisterProduct(true);
  return 1;
}

void ShowUninstallReport() {
  AppendText(Setup.AppName, TEXT_SIZE, " has been uninstalled.");
  if (sys::GetAttributes(Setup.WorkDir) != sys::INVALID_ATTRIBUTES || g_leftovers > 0) {
    AppendText(Setup.AppName, TEXT_SIZE, "\r\nSome files could not be removed.");
  }
  sys::ShowMessage(nullptr, Setup.AppName, kCaption, sys::BOX_OK);
}

void ShowUninstallError() {
  sys::ShowMessage(nullptr, "Uninstall error!  Unable to uninstall!", kCaption, sys::BOX_ICON_ERROR);
}
