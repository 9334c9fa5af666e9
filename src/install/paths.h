// Path rules shared by the installation and the uninstaller: which
// directories an installation may use, and which paths named in a log the
// uninstaller may act on. Comparisons ignore ASCII letter case, as the
// system's file names do.
#pragma once

// True for a name that stays below a directory: not empty, relative, no
// drive or stream colon, no leading separator, and no component of only
// dots and blanks ("..", ".. "), which the system would take as the
// directory itself or one above it. "/" counts as a separator, as the
// system takes it.
bool StaysInside(const char* name);

// True when path is dir, a backslash, and a name that stays inside.
bool LiesBelow(const char* path, const char* dir);
// The same, and the name has no further separator: a file directly in dir.
bool LiesDirectlyIn(const char* path, const char* dir);

// True for a full directory path that names one place only: a drive letter,
// ":\" and one or more components, none empty, none ending in a dot or a
// blank (the system drops those), no character the system refuses in names.
bool IsPlainDirectory(const char* dir);

// True when dir is, or contains, one of the system's own directories: the
// Windows directory, the temporary directory, and the Programs, Startup,
// desktop, application data, documents and Program Files folders. An
// installation there could not be removed without touching what is not its
// own, and a log naming such a directory could name anything in it.
bool HoldsSystemDirectory(const char* dir);

// dst := first + second + third when the whole text fits size - 1
// characters; otherwise dst is emptied and the result is false. Paths are
// joined with it where a cut text would name another file.
bool JoinWhole(char* dst, unsigned size, const char* first, const char* second, const char* third);
