// The private-profile (INI) service, our own on both builds.
//
// It holds one file's text in memory at a time, the way the system's service
// caches the file it works on:
//   - a line ends at CR LF, at a lone CR or at a lone LF;
//   - a line whose first non-blank character is "[" opens a section when it
//     has a "]" after it: the name is what lies between the "[" and the last
//     "]", trimmed. A "[" line without "]" opens nothing: it is passed over,
//     and the keys below it stay in the section above, as the system's
//     service reads such a line;
//   - ";" starts a comment line; any other non-blank line is a key, named by
//     the text before its first "=" (without one, the value is empty);
//   - section and key names match without regard to letter case; blanks
//     around names and values are trimmed and one pair of matching outer
//     quotes is stripped when a value is read; a value ends at a zero byte;
//     the first of duplicate sections or keys wins;
//   - a value is written as one line: it is cut at its first CR or LF (and
//     after 255 characters, the most any text of the program holds);
//   - a read sees every earlier write to the same path, flushed or not;
//   - ProfileFlush writes what changed since the file was read or last
//     written: only the tail from the first changed byte when the file does
//     not shrink, else the whole text;
//   - a missing file, section or key and an empty value all read as 0
//     characters; integer reads give the default for both;
//   - a file that exists but cannot be read whole (unopenable, or larger
//     than 256 MB) reads as empty and is never written over;
//   - the text stays served after the file itself is deleted, until another
//     path is used or the process ends.
//
// Every section and key of the text is indexed, so a read costs the length
// of the line it finds, a new key at the end of the file costs its own
// length, and the cost of a log grows with its number of entries.
#pragma once

// GetPrivateProfileStringA with the empty default: copies the value cut to
// size - 1 characters and returns the number copied.
unsigned ProfileGetString(const char* section, const char* key, char* buffer, unsigned size, const char* path);

// GetPrivateProfileIntA: the value's leading decimal number (held at
// 2147483647 either side of zero), 0 when it has none, or the default when
// the key is missing or empty.
int ProfileGetInt(const char* section, const char* key, int defaultValue, const char* path);

// WritePrivateProfileStringA: sets the key, creating the section and the
// key as needed. The file changes at the next flush.
void ProfileWriteString(const char* section, const char* key, const char* value, const char* path);

// WritePrivateProfileStringA(NULL, NULL, NULL, path): writes out what is
// held unwritten for path. False when the file could not take it; the text
// then stays unwritten for the next flush.
bool ProfileFlush(const char* path);

// A number that changes whenever a value held for path could have become
// empty (a key written over, another file loaded, the text forgotten).
// While it stays the same, every key that read as non-empty still does.
unsigned ProfileGeneration(const char* path);

// The end of the process: writes out what is unwritten, then forgets it.
void ProfileClose();
// Forgets the held text without writing it.
void ProfileDiscard();
