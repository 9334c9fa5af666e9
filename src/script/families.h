// Lettered key families: a key prefix followed by a letter that starts at
// 'a' and is advanced in place.
//
// The first 159 keys of a family take one letter byte, 'a' to 0xFF
// ("filea", "fileb", ...; after 'z' come '{', '|', '}', '~' and the
// following bytes). Past them the letter 0xFF is followed by the key's
// number in five decimal digits: the 160th key is "file" 0xFF "00160", the
// last "file" 0xFF "99999". A family therefore holds 99,999 keys, and a key
// text is its prefix and at most six bytes.
#pragma once

#include "common/text.h"

inline constexpr char SECTION_INSTALL[] = "Install";
inline constexpr char SECTION_LINKS[] = "Links";
inline constexpr char SECTION_COPYMODE[] = "Copymode";
inline constexpr char SECTION_UNINSTALL[] = "Uninstall";

// Keys with one letter byte ('a' to 0xFF), and keys in all.
inline constexpr unsigned FAMILY_LETTER_KEYS = 0xFF - 'a' + 1;
inline constexpr unsigned FAMILY_KEYS = 99999;
// The longest prefix a key text holds.
inline constexpr unsigned FAMILY_PREFIX_MAX = 9;

static_assert(FAMILY_LETTER_KEYS == 159);

struct FamilyKey {
  char text[16];
  unsigned letterAt;  // where the letter starts, after the prefix
  unsigned number;    // 1 for the 'a' key; FAMILY_KEYS + 1 once the family is spent
  // Where this key's last probe stopped: the section, the profile service's
  // generation then, and the free key found (see ProbeFamily).
  const char* probedSection;
  unsigned probedAt;
  unsigned probed;

  // Sets the key text to prefix + 'a', with no probe behind it.
  void Start(const char* prefix);
  // Moves to the next key. At the last key it returns false, leaves the
  // text on that key and marks the family spent.
  bool Advance();
  // Sets the key text to the family's key of that number (1 to FAMILY_KEYS).
  void MoveTo(unsigned keyNumber);
  bool Spent() const { return number > FAMILY_KEYS; }
};

// The number of the family member named by the first length bytes of name
// (case-insensitive, as the profile service matches names), or 0 when it
// is no member of the family of that prefix.
unsigned FamilyKeyNumber(const char* name, unsigned length, const char* prefix);

// Reads a value with the size every script text read uses (at most 254
// characters arrive in a 256-byte buffer); returns the count.
unsigned ReadScriptText(const char* section, const char* key, char* buffer, const char* path);

// Leaves the key on the family's first key whose read returns no characters,
// as a probe from 'a' would. Only the count of each read matters. A key kept
// from one probe to the next, without a new Start (the installation's
// per-record probes keep theirs), starts where its last probe of the same
// section stopped, as long as the script's text cannot have lost a value
// since, so that probes over a growing log cost what it grew by. False when
// every key of the family is taken (the key is then spent).
bool ProbeFamily(FamilyKey& key, const char* section, const char* path, unsigned readSize);

// Writes one key of the script and flushes the service's copy of the file;
// false when the flush could not write the file.
bool WriteScriptValue(const char* section, const char* key, const char* value, const char* path);

// The running counter: writes the value under the key with WriteScriptValue
// and moves the key on. A spent family takes no more entries, so the last
// key's entry is never written over.
void WriteFamilyValue(FamilyKey& key, const char* section, const char* value, const char* path);
