#include "setup_builder.h"

#include <stdexcept>

#include <algorithm>

#include "payload/format.h"
#include "payload/pe_image.h"
#include "payload/lzhuf_encode.h"

namespace testing_support {

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes MinimalStub(uint32_t size) {
  constexpr uint32_t kPe = 0x40, kRaw = 0x200, kOptional = 224, kSectionAlign = 0x1000;
  if (size < 1024) throw std::invalid_argument("stub too small");
  Bytes stub(size, 0);
  stub[0] = 'M';
  stub[1] = 'Z';
  payload::WriteLe32(&stub[0x3C], kPe);
  stub[kPe] = 'P';
  stub[kPe + 1] = 'E';
  payload::WriteLe16(&stub[kPe + 4], 0x14C);      // i386
  payload::WriteLe16(&stub[kPe + 6], 1);          // one section
  payload::WriteLe16(&stub[kPe + 20], kOptional);  // PE32 optional header with 16 directories
  payload::WriteLe16(&stub[kPe + 22], 0x102);     // executable, 32-bit
  uint8_t* optional = &stub[kPe + 24];
  payload::WriteLe16(optional, 0x10B);
  payload::WriteLe32(optional + 16, kSectionAlign);  // entry point
  payload::WriteLe32(optional + 28, 0x400000);       // image base
  payload::WriteLe32(optional + 32, kSectionAlign);
  payload::WriteLe32(optional + 36, kRaw);  // file alignment
  payload::WriteLe16(optional + 40, 4);     // operating system version
  payload::WriteLe32(optional + 56, kSectionAlign + ((size - kRaw + kSectionAlign - 1) & ~(kSectionAlign - 1)));
  payload::WriteLe32(optional + 60, kRaw);  // size of headers
  payload::WriteLe16(optional + 68, 2);     // Windows GUI
  payload::WriteLe32(optional + 92, 16);
  uint8_t* section = optional + kOptional;
  for (int i = 0; i < 5; ++i) section[i] = static_cast<uint8_t>(".text"[i]);
  payload::WriteLe32(section + 8, size - kRaw);   // VirtualSize
  payload::WriteLe32(section + 12, kSectionAlign);  // VirtualAddress
  payload::WriteLe32(section + 16, size - kRaw);  // SizeOfRawData
  payload::WriteLe32(section + 20, kRaw);         // PointerToRawData
  // Some code bytes, so that the checksum and a copy's bytes mean something.
  for (uint32_t i = kRaw; i < size; ++i) stub[i] = static_cast<uint8_t>(i * 7 + 3);
  // The CheckSum as a linker writes it.
  payload::WriteLe32(optional + 64, payload::ChecksumFinish(payload::ChecksumAdd(0, stub.data(), size, 0), size));
  return stub;
}

Bytes SignLike(const Bytes& setup, const Bytes& certificate) {
  constexpr uint32_t kPe = 0x40, kOptional = kPe + 24;
  Bytes out = setup;
  out.resize((out.size() + 7) / 8 * 8, 0);
  auto at = static_cast<uint32_t>(out.size());
  auto length = static_cast<uint32_t>(8 + certificate.size());
  uint32_t padded = (length + 7) / 8 * 8;
  out.resize(at + padded, 0);
  payload::WriteLe32(&out[at], padded);
  payload::WriteLe16(&out[at + 4], 0x0200);  // revision 2
  payload::WriteLe16(&out[at + 6], 0x0002);  // PKCS#7 signed data
  std::copy(certificate.begin(), certificate.end(), out.begin() + at + 8);
  payload::WriteLe32(&out[kOptional + 96 + 4 * 8], at);
  payload::WriteLe32(&out[kOptional + 96 + 4 * 8 + 4], padded);
  payload::WriteLe32(&out[kOptional + 64], 0);
  auto size = static_cast<uint32_t>(out.size());
  payload::WriteLe32(&out[kOptional + 64], payload::ChecksumFinish(payload::ChecksumAdd(0, out.data(), size, 0), size));
  return out;
}

Bytes RecordFor(const FileSpec& file) {
  payload::RecordHeader header{file.name, file.fatDate, file.fatTime, file.attributes,
                               static_cast<uint32_t>(file.data.size())};
  return payload::ComposeRecord(header, lzhuf::EncodeStream(file.data, lzhuf::Level::Fast));
}

Bytes Concat(const Bytes& stub, const std::vector<Bytes>& records) {
  Bytes out = stub;
  for (const Bytes& record : records) out.insert(out.end(), record.begin(), record.end());
  return out;
}

}  // namespace testing_support
