#include "script/families.h"

#include "script/profile.h"

namespace {

constexpr unsigned char kLastLetter = 0xFF;
constexpr unsigned kDigits = 5;

}  // namespace

void FamilyKey::Start(const char* prefix) {
  probedSection = nullptr;
  letterAt = CopyText(text, FAMILY_PREFIX_MAX + 1, prefix);
  MoveTo(1);
}

void FamilyKey::MoveTo(unsigned keyNumber) {
  number = keyNumber;
  if (keyNumber <= FAMILY_LETTER_KEYS) {
    text[letterAt] = static_cast<char>('a' + keyNumber - 1);
    text[letterAt + 1] = 0;
    return;
  }
  text[letterAt] = static_cast<char>(kLastLetter);
  for (unsigned i = kDigits; i > 0; --i, keyNumber /= 10) {
    text[letterAt + i] = static_cast<char>('0' + keyNumber % 10);
  }
  text[letterAt + kDigits + 1] = 0;
}

bool FamilyKey::Advance() {
  if (number >= FAMILY_KEYS) {
    number = FAMILY_KEYS + 1;
    return false;
  }
  MoveTo(number + 1);
  return true;
}

unsigned FamilyKeyNumber(const char* name, unsigned length, const char* prefix) {
  unsigned prefixLength = TextLength(prefix);
  if (length <= prefixLength || !EqualNoCaseN(name, prefix, prefixLength)) return 0;
  auto letter = static_cast<unsigned char>(FoldCase(name[prefixLength]));
  if (length == prefixLength + 1) return letter >= 'a' ? letter - 'a' + 1 : 0;
  if (letter != kLastLetter || length != prefixLength + 1 + kDigits) return 0;
  unsigned number = 0;
  for (unsigned i = prefixLength + 1; i < length; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return number > FAMILY_LETTER_KEYS ? number : 0;
}

unsigned ReadScriptText(const char* section, const char* key, char* buffer, const char* path) {
  return ProfileGetString(section, key, buffer, VALUE_READ_SIZE, path);
}

bool ProbeFamily(FamilyKey& key, const char* section, const char* path, unsigned readSize) {
  unsigned generation = ProfileGeneration(path);
  key.MoveTo(key.probedSection == section && key.probedAt == generation ? key.probed : 1);
  char scratch[TEXT_SIZE];
  bool found = true;
  while (found && ProfileGetString(section, key.text, scratch, readSize, path) > 0) found = key.Advance();
  key.probedSection = section;
  key.probedAt = generation;
  key.probed = found ? key.number : FAMILY_KEYS;
  return found;
}

bool WriteScriptValue(const char* section, const char* key, const char* value, const char* path) {
  ProfileWriteString(section, key, value, path);
  return ProfileFlush(path);
}

void WriteFamilyValue(FamilyKey& key, const char* section, const char* value, const char* path) {
  if (key.Spent()) return;
  WriteScriptValue(section, key.text, value, path);
  key.Advance();
}
