// The installation's two modes of ExtractEntry: an application file below
// the installation directory with its log entries and copy mode, and the
// uninstaller copy of the program without its payload.
#include "common/text.h"
#include "install/paths.h"
#include "payload/extract.h"
#include "startup/state.h"
#include "script/families.h"
#include "script/profile.h"

namespace {

enum CopyMode { COPY_OVERWRITE = 1, COPY_ASK = 2, COPY_KEEP = 3, COPY_WINDIR = 8 };

constexpr uint32_t kCopyChunk = 4095;

// Logs every directory level of a name with backslashes, deepest first,
// each under the next free `dire` key, so the uninstaller's walk from 'a'
// removes each level after the ones inside it. Each entry is flushed as it
// is written. A full family takes no more (the install checks beforehand
// that the payload's entries fit).
void LogSubdirectories(const char* name, const char* scriptPath) {
  char level[TEXT_SIZE];
  CopyText(level, name);
  for (int cut = FindLastChar(level, '\\'); cut > 0; cut = FindLastChar(level, '\\')) {
    level[cut] = 0;
    static FamilyKey dire;  // kept, so that each probe starts where the last stopped
    if (dire.letterAt == 0) dire.Start("dire");
    if (ProbeFamily(dire, SECTION_UNINSTALL, scriptPath, PROBE_READ_SIZE)) {
      WriteScriptValue(SECTION_UNINSTALL, dire.text, level, scriptPath);
    }
  }
}

bool UserKeepsExisting(const char* destination) {
  return sys::ShowMessage(nullptr, "File exists.  Overwrite?", destination,
                          sys::BOX_ICON_WARNING | sys::BOX_YESNO) != sys::ID_YES;
}

}  // namespace

InstallTarget SettleInstallTarget(const payload::RecordView& record, char* targetPath, const char* scriptPath) {
  char name[TEXT_SIZE];
  name[0] = 0;
  AppendChars(name, TEXT_SIZE, record.name, record.nameLength);
  // The system takes "/" as a separator too; the log and the checks use "\".
  for (char* p = name; *p != 0; ++p) {
    if (*p == '/') *p = '\\';
  }
  if (TextLength(name) != record.nameLength || !StaysInside(name)) return InstallTarget::Refuse;

  LogSubdirectories(name, scriptPath);
  static FamilyKey file;  // kept, so that each probe starts where the last stopped
  if (file.letterAt == 0) file.Start("file");
  if (!ProbeFamily(file, SECTION_UNINSTALL, scriptPath, PROBE_READ_SIZE)) return InstallTarget::Refuse;
  int mode = ProfileGetInt(SECTION_COPYMODE, file.text, COPY_OVERWRITE, scriptPath);
  char dir[TEXT_SIZE];
  const char* separator = "\\";
  if (mode == COPY_WINDIR) {
    unsigned length = sys::WindowsDir(dir, TEXT_SIZE);
    if (length != 0 && dir[length - 1] == '\\') separator = "";
  } else {
    CopyText(dir, targetPath);
  }
  // The destination is logged, and the log gives back at most 254
  // characters: a longer path would be cut and name another file.
  if (!JoinWhole(targetPath, VALUE_READ_SIZE, dir, separator, name)) return InstallTarget::Refuse;
  WriteScriptValue(SECTION_UNINSTALL, file.text, targetPath, scriptPath);

  bool exists = sys::GetAttributes(targetPath) != sys::INVALID_ATTRIBUTES;
  if (exists && (mode == COPY_KEEP || (mode == COPY_ASK && UserKeepsExisting(targetPath)))) {
    return InstallTarget::Skip;
  }
  return InstallTarget::Write;
}

InstalledNames ScanInstalledNames(sys::Instance instance, int count, const char* scriptPath) {
  InstalledNames names = {0, 0};
  char ownPath[TEXT_SIZE];
  unsigned length = sys::ModulePath(instance, ownPath, TEXT_SIZE);
  ownPath[length < TEXT_SIZE ? length : TEXT_SIZE - 1] = 0;
  sys::File own = sys::OpenRead(ownPath);
  if (own == nullptr) return names;
  uint32_t fileSize = PayloadEnd(own);
  uint32_t cursor = Setup.PayloadCursor;
  // Each record takes the next `file` letter, and with it its copy mode.
  FamilyKey file;
  file.Start("file");
  ProbeFamily(file, SECTION_UNINSTALL, scriptPath, PROBE_READ_SIZE);
  for (int i = 0; i < count; ++i) {
    uint8_t header[payload::OFFSET_NAME + payload::MAX_NAME_LENGTH];
    if (fileSize <= cursor || fileSize - cursor < payload::OFFSET_NAME || !sys::SeekTo(own, cursor) ||
        sys::Read(own, header, payload::OFFSET_NAME) != payload::OFFSET_NAME) {
      break;
    }
    uint32_t recordSize = payload::ReadLe32(header + payload::OFFSET_RECORD_SIZE);
    if (payload::CheckRecordHeader(fileSize, cursor, recordSize) != payload::ChainAt::Record) break;
    unsigned nameLength = header[payload::OFFSET_NAME_LENGTH];
    bool toWindows = ProfileGetInt(SECTION_COPYMODE, file.text, COPY_OVERWRITE, scriptPath) == COPY_WINDIR;
    if (!toWindows && nameLength > names.longest) names.longest = nameLength;
    // Each separator of the name is one directory level, and one `dire` entry.
    if (payload::StreamOffset(nameLength) > recordSize ||
        sys::Read(own, header + payload::OFFSET_NAME, nameLength) != nameLength) {
      break;
    }
    for (unsigned k = 0; k < nameLength; ++k) {
      uint8_t c = header[payload::OFFSET_NAME + k];
      names.levels += c == '\\' || c == '/';
    }
    cursor += recordSize;
    if (!file.Advance()) break;
  }
  sys::Close(own);
  return names;
}

int CopyUninstaller(sys::File ownFile, const payload::ImageLayout& image, const char* targetPath) {
  const uint32_t stubSize = image.stubSize;
  if (sys::GetAttributes(targetPath) != sys::INVALID_ATTRIBUTES) {
    sys::File existing = sys::OpenRead(targetPath);
    uint32_t size = existing != nullptr ? sys::Size(existing) : sys::INVALID_SIZE;
    sys::Close(existing);
    if (size != sys::INVALID_SIZE && size > stubSize) return 1;
  }
  MakeReplaceable(targetPath);
  // The copy carries no certificate table, so its headers must not name one;
  // its CheckSum is summed anew, as the linker summed the program alone.
  const bool unsign = image.Signed();
  const bool resum = unsign && image.checksum != 0 && image.checksumAt + payload::CHECKSUM_SIZE <= stubSize;
  uint32_t sum = 0;
  sys::File target = sys::CreateWrite(targetPath);
  auto* buffer = static_cast<uint8_t*>(sys::TakeBlock(kCopyChunk + 1));
  if (target != nullptr && buffer != nullptr && sys::SeekTo(ownFile, 0)) {
    uint32_t copied = 0;
    while (copied < stubSize) {
      uint32_t chunk = stubSize - copied < kCopyChunk ? stubSize - copied : kCopyChunk;
      if (sys::Read(ownFile, buffer, chunk) != chunk) break;
      if (unsign) payload::ClearSigningFields(image, buffer, copied, chunk);
      if (resum) sum = payload::ChecksumAdd(sum, buffer, chunk, copied);
      sys::Write(target, buffer, chunk);
      copied += chunk;
    }
    if (resum && copied == stubSize && sys::SeekTo(target, image.checksumAt)) {
      uint8_t field[payload::CHECKSUM_SIZE];
      payload::WriteLe32(field, payload::ChecksumFinish(sum, stubSize));
      sys::Write(target, field, sizeof field);
    }
  }
  sys::ReleaseBlock(buffer);
  sys::Close(target);
  return 1;
}
