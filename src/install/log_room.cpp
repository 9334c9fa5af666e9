#include "install/log_room.h"

#include "payload/record.h"
#include "platform/platform.h"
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

// The directory levels that the names of up to count records from the
// cursor will log: one per separator. Stops at the end of the chain or at
// a damaged record, which the extraction reports in its turn.
uint64_t DirectoryLevels(unsigned count) {
  char ownPath[TEXT_SIZE];
  unsigned length = sys::ModulePath(Setup.Instance, ownPath, TEXT_SIZE);
  ownPath[length < TEXT_SIZE ? length : TEXT_SIZE - 1] = 0;
  sys::File own = sys::OpenRead(ownPath);
  if (own == nullptr) return 0;
  uint32_t fileSize = sys::SeekEnd(own);
  uint32_t cursor = Setup.PayloadCursor;
  uint64_t levels = 0;
  uint8_t head[payload::OFFSET_NAME + payload::MAX_NAME_LENGTH];
  for (unsigned i = 0; i < count; ++i) {
    uint32_t recordSize = 0;
    if (fileSize > cursor && fileSize - cursor >= payload::RECORD_HEADER_SIZE) {
      if (!sys::SeekTo(own, cursor) || sys::Read(own, head, payload::RECORD_HEADER_SIZE) != payload::RECORD_HEADER_SIZE) break;
      recordSize = payload::ReadLe32(head + payload::OFFSET_RECORD_SIZE);
    }
    if (payload::CheckRecordHeader(fileSize, cursor, recordSize) != payload::ChainAt::Record) break;
    uint32_t wanted = recordSize < sizeof head ? recordSize : sizeof head;
    if (!sys::SeekTo(own, cursor) || sys::Read(own, head, wanted) != wanted) break;
    unsigned nameLength = head[payload::OFFSET_NAME_LENGTH];
    if (payload::StreamOffset(nameLength) > recordSize) break;
    for (unsigned k = 0; k < nameLength; ++k) {
      char c = static_cast<char>(head[payload::OFFSET_NAME + k]);
      levels += c == '\\' || c == '/';
    }
    cursor += recordSize;
  }
  sys::Close(own);
  return levels;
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
  return directories + DirectoryLevels(records) <= FAMILY_KEYS;
}
