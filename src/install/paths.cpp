#include "install/paths.h"

#include "common/text.h"
#include "platform/platform.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A component of nothing but dots and blanks names the directory itself or
// one above it once the system trims it ("..", ".. ", "...").
bool IsDotsOnly(const char* begin, const char* end) {
  if (begin == end) return false;
  for (const char* p = begin; p < end; ++p) {
    if (*p != '.' && *p != ' ') return false;
  }
  return true;
}

// Characters the system refuses in a file or directory name.
bool IsRefusedInName(char c) {
  if (static_cast<unsigned char>(c) < 0x20) return true;
  for (const char* p = "/:*?\"<>|"; *p != 0; ++p) {
    if (c == *p) return true;
  }
  return false;
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when dir equals the system's directory at other (which may end in
// a backslash) or is one of the directories above it. An empty other, a
// directory the system could not name, holds nothing.
bool IsSameOrAbove(const char* dir, const char* other) {
  unsigned n = TextLength(dir);
  unsigned m = TextLength(other);
  if (m > 0 && other[m - 1] == '\\') --m;
  return n != 0 && m != 0 && n <= m && EqualNoCaseN(dir, other, n) && (n == m || other[n] == '\\');
}

}  // namespace

bool StaysInside(const char* name) {
  if (name[0] == 0 || IsSeparator(name[0])) return false;
  const char* component = name;
  for (const char* p = name;; ++p) {
    if (*p == ':') return false;
    if (*p == 0 || IsSeparator(*p)) {
      if (IsDotsOnly(component, p)) return false;
      if (*p == 0) return true;
      component = p + 1;
    }
  }
}

bool LiesBelow(const char* path, const char* dir) {
  unsigned n = TextLength(dir);
  return n != 0 && EqualNoCaseN(path, dir, n) && path[n] == '\\' && StaysInside(path + n + 1);
}

bool LiesDirectlyIn(const char* path, const char* dir) {
  if (!LiesBelow(path, dir)) return false;
  const char* name = path + TextLength(dir) + 1;
  return FindChar(name, '\\') < 0 && FindChar(name, '/') < 0;
}

bool IsPlainDirectory(const char* dir) {
  if (!IsDriveLetter(dir[0]) || dir[1] != ':' || dir[2] != '\\' || dir[3] == 0) return false;
  char last = '\\';
  for (const char* p = dir + 3;; ++p) {
    if (*p == 0 || *p == '\\') {
      if (last == '\\' || last == '.' || last == ' ') return false;  // empty, or trimmed by the system
      if (*p == 0) return true;
    } else if (IsRefusedInName(*p)) {
      return false;
    }
    last = *p;
  }
}

bool HoldsSystemDirectory(const char* dir) {
  char path[LINE_SIZE];  // the system writes up to 260 bytes for a shell folder
  if (sys::WindowsDir(path, TEXT_SIZE) != 0 && IsSameOrAbove(dir, path)) return true;
  if (sys::TempPath(path, TEXT_SIZE) != 0 && IsSameOrAbove(dir, path)) return true;
  static constexpr int kFolders[] = {sys::FOLDER_PROGRAMS,      sys::FOLDER_STARTUP,  sys::FOLDER_DESKTOP_DIRECTORY,
                                     sys::FOLDER_APPDATA,       sys::FOLDER_PERSONAL, sys::FOLDER_PROGRAM_FILES};
  for (int folder : kFolders) {
    path[0] = 0;
    if (sys::ShellFolder(folder, path, false) && IsSameOrAbove(dir, path)) return true;
  }
  return false;
}

bool JoinWhole(char* dst, unsigned size, const char* first, const char* second, const char* third) {
  if (TextLength(first) + TextLength(second) + TextLength(third) + 1 > size) {
    dst[0] = 0;
    return false;
  }
  CopyText(dst, size, first);
  AppendText(dst, size, second);
  AppendText(dst, size, third);
  return true;
}
