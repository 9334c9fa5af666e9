#include "install/log_room.h"

#include "payload/extract.h"
#include "script/families.h"
#include "script/profile.h"
#include "startup/state.h"

namespace {

// The most `dire` entries one name can give: one per separator.
constexpr unsigned kMostLevels = payload::MAX_NAME_LENGTH;

// Keys of the family taken from 'a' on, up to the first that reads empty.
unsigned TakenKeys(const char* section, const char* prefix, const char* path) {
  FamilyKey key;
  key.Start(prefix);
  ProbeFamily(key, section, path, PROBE_READ_SIZE);
  return key.Spent() ? FAMILY_KEYS : key.number - 1;
}

unsigned LinkCount(const char* path) {
  FamilyKey link;
  link.Start("link");
  char value[TEXT_SIZE];
  unsigned count = 0;
  while (ReadScriptText(SECTION_LINKS, link.text, value, path) > 0) {
    ++count;
    if (!link.Advance()) break;
  }
  return count;
}

}  // namespace

bool LogHasRoom(const char* scriptPath) {
  int fileNum = ProfileGetInt(SECTION_INSTALL, "FileNum", 0, scriptPath);
  unsigned records = fileNum > 0 ? static_cast<unsigned>(fileNum) : 0;
  unsigned links = LinkCount(scriptPath);
  uint64_t offers = 0;
  if (links > 0) {
    offers += ProfileGetInt(SECTION_INSTALL, "Desk", 0, scriptPath) != 0;
    offers += ProfileGetInt(SECTION_INSTALL, "QLaunch", 0, scriptPath) != 0;
  }
  uint64_t files = uint64_t{TakenKeys(SECTION_UNINSTALL, "file", scriptPath)} + records + 2 + links + offers;
  if (files > FAMILY_KEYS) return false;
  uint64_t directories = TakenKeys(SECTION_UNINSTALL, "dire", scriptPath);
  if (directories + uint64_t{records} * kMostLevels <= FAMILY_KEYS) return true;
  return directories + ScanInstalledNames(Setup.Instance, fileNum, scriptPath).levels <= FAMILY_KEYS;
}
