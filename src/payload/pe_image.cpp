#include "payload/pe_image.h"

#include "payload/format.h"

namespace payload {
namespace {
constexpr uint32_t kDosLfanew = 0x3C;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kCoffSize = 24;  // the signature and the COFF file header

// Optional header fields: the CheckSum sits at the same place in PE32 and
// PE32+; the data directories follow their count, which PE32+ places 16
// bytes further on. The security directory is the fifth entry.
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kOptionalChecksum = 64;
constexpr uint32_t kOptionalDirectoryCountPe32 = 92;
constexpr uint32_t kOptionalDirectoryCountPe32Plus = 108;
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kOptionalRead = kOptionalDirectoryCountPe32Plus + 4 + (kSecurityDirectory + 1) * SECURITY_ENTRY_SIZE;

// The optional header's CheckSum and security directory, where the size bytes
// read of it hold them.
void ReadOptionalHeader(const uint8_t* optional, uint32_t size, uint32_t at, ImageLayout* layout) {
  uint16_t magic = size >= 2 ? ReadLe16(optional) : 0;
  if (magic != kMagicPe32 && magic != kMagicPe32Plus) return;
  if (size >= kOptionalChecksum + CHECKSUM_SIZE) {
    layout->checksumAt = at + kOptionalChecksum;
    layout->checksum = ReadLe32(optional + kOptionalChecksum);
  }
  uint32_t countAt = magic == kMagicPe32 ? kOptionalDirectoryCountPe32 : kOptionalDirectoryCountPe32Plus;
  uint32_t entry = countAt + 4 + kSecurityDirectory * SECURITY_ENTRY_SIZE;
  if (size < entry + SECURITY_ENTRY_SIZE || ReadLe32(optional + countAt) <= kSecurityDirectory) return;
  layout->securityEntryAt = at + entry;
  layout->certificatesAt = ReadLe32(optional + entry);
  layout->certificatesSize = ReadLe32(optional + entry + 4);
}

void ClearField(uint8_t* piece, uint32_t offset, uint32_t count, uint32_t fieldAt, uint32_t fieldSize) {
  if (fieldAt == 0) return;
  for (uint32_t i = 0; i < fieldSize; ++i) {
    uint32_t at = fieldAt + i;
    if (at >= offset && at - offset < count) piece[at - offset] = 0;
  }
}

}  // namespace

bool ReadImageLayout(ReadAt read, void* context, ImageLayout* layout) {
  *layout = ImageLayout{};
  uint8_t dos[64];
  if (read(context, 0, dos, sizeof dos) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z') return false;
  uint32_t pe = ReadLe32(dos + kDosLfanew);

  // Signature (4), COFF file header (20) and the start of the optional
  // header, in one read: a short one near the end of the file still serves.
  uint8_t headers[kCoffSize + kOptionalRead];
  uint32_t got = pe > 0x10000000u ? 0 : read(context, pe, headers, sizeof headers);
  if (got < kCoffSize || headers[0] != 'P' || headers[1] != 'E' || headers[2] != 0 || headers[3] != 0) return false;
  uint32_t sections = ReadLe16(headers + 6);
  uint32_t optionalSize = ReadLe16(headers + 20);
  if (sections == 0 || sections > kMaxSections) return false;
  uint32_t optionalAt = pe + kCoffSize;
  ReadOptionalHeader(headers + kCoffSize, got - kCoffSize < optionalSize ? got - kCoffSize : optionalSize, optionalAt,
                     layout);

  uint32_t table = optionalAt + optionalSize;
  uint32_t end = 0;
  for (uint32_t i = 0; i < sections; ++i) {
    uint8_t header[kSectionHeaderSize];
    if (read(context, table + i * kSectionHeaderSize, header, sizeof header) != sizeof header) return false;
    uint32_t rawSize = ReadLe32(header + 16);
    uint32_t rawPointer = ReadLe32(header + 20);
    if (rawSize == 0) continue;
    if (rawPointer > 0xFFFFFFFFu - rawSize) return false;
    if (rawPointer + rawSize > end) end = rawPointer + rawSize;
  }
  layout->stubSize = end;
  return end != 0;
}

uint32_t StubSizeFromHeaders(ReadAt read, void* context) {
  ImageLayout layout;
  return ReadImageLayout(read, context, &layout) ? layout.stubSize : 0;
}

uint32_t PayloadEnd(const ImageLayout& layout, uint32_t fileSize) {
  if (layout.Signed() && layout.certificatesAt >= layout.stubSize && layout.certificatesAt <= fileSize) {
    return layout.certificatesAt;
  }
  return fileSize;
}

void ClearSigningFields(const ImageLayout& layout, uint8_t* piece, uint32_t offset, uint32_t count) {
  ClearField(piece, offset, count, layout.securityEntryAt, SECURITY_ENTRY_SIZE);
  ClearField(piece, offset, count, layout.checksumAt, CHECKSUM_SIZE);
}

uint32_t ChecksumAdd(uint32_t sum, const uint8_t* piece, uint32_t count, uint32_t offset) {
  for (uint32_t i = 0; i < count; ++i) {
    sum += (offset + i) % 2 == 0 ? piece[i] : static_cast<uint32_t>(piece[i]) << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum;
}

uint32_t ChecksumFinish(uint32_t sum, uint32_t fileSize) {
  sum = (sum & 0xFFFF) + (sum >> 16);
  return sum + fileSize;
}

}  // namespace payload
