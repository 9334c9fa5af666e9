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
  return key.number - 1;
}

}  // namespace

bool LogHasRoom(const char* scriptPath) {
  int fileNum = ProfileGetInt(SECTION_INSTALL, "FileNum", 0, scriptPath);
  unsigned records = fileNum > 0 ? static_cast<unsigned>(fileNum) : 0;
  unsigned links = TakenKeys(SECTION_LINKS, "link", scriptPath);
  unsigned files = TakenKeys(SECTION_UNINSTALL, "file", scriptPath) + 2 + links;
  if (links > 0) {
    files += ProfileGetInt(SECTION_INSTALL, "Desk", 0, scriptPath) != 0;
    files += ProfileGetInt(SECTION_INSTALL, "QLaunch", 0, scriptPath) != 0;
  }
  if (records > FAMILY_KEYS || files + records > FAMILY_KEYS) return false;
  unsigned room = FAMILY_KEYS - TakenKeys(SECTION_UNINSTALL, "dire", scriptPath);
  return records <= room / kMostLevels || ScanInstalledNames(Setup.Instance, fileNum, scriptPath).levels <= room;
}
