// What the program needs from its own PE headers: where the program ends
// (the payload starts there), and the two header fields that signing the
// setup file changes, so that the uninstaller copy can be given the headers
// it had before.
//
// An Authenticode signature appends a certificate table behind the last
// record (at a multiple of 8 bytes, after up to 7 zero bytes), names it in
// the security directory and updates the CheckSum; neither field is part of
// the signed digest. The payload then ends where the table starts.
#pragma once

#include <cstdint>

namespace payload {

// Reads count bytes at offset of an image; returns the number read.
using ReadAt = uint32_t (*)(void* context, uint32_t offset, void* buffer, uint32_t count);

inline constexpr uint32_t SECURITY_ENTRY_SIZE = 8;  // file offset and size of the certificate table
inline constexpr uint32_t CHECKSUM_SIZE = 4;
inline constexpr uint32_t CERTIFICATE_ALIGNMENT = 8;

struct ImageLayout {
  uint32_t stubSize;          // end of the last section's raw data: the program without payload
  uint32_t checksumAt;        // file offset of the optional header's CheckSum; 0 without one
  uint32_t checksum;          // its value
  uint32_t securityEntryAt;   // file offset of the security directory entry; 0 without one
  uint32_t certificatesAt;    // the security directory: the certificate table's file offset
  uint32_t certificatesSize;  // and size; both 0 when the file is not signed

  bool Signed() const { return certificatesAt != 0 || certificatesSize != 0; }
};

// Reads the layout from the headers. False when they are not a PE file's.
bool ReadImageLayout(ReadAt read, void* context, ImageLayout* layout);

// The end of the last section's raw data; 0 when the headers are not a PE file's.
uint32_t StubSizeFromHeaders(ReadAt read, void* context);

// Where the payload ends in a file of fileSize bytes: at the certificate
// table when the security directory names one between the program's end and
// the file's end, so that the table is never read as a record; otherwise at
// the end of the file.
uint32_t PayloadEnd(const ImageLayout& layout, uint32_t fileSize);

// Clears, in piece (count bytes read from file offset offset), the bytes of
// the security directory entry and of the CheckSum: the program's headers as
// they were before the setup file was signed, but for the CheckSum, which is
// then summed anew over the cleared bytes (ChecksumAdd, ChecksumFinish).
void ClearSigningFields(const ImageLayout& layout, uint8_t* piece, uint32_t offset, uint32_t count);

// The PE CheckSum, summed piece by piece over a file whose CheckSum field
// reads as zero: 16-bit little-endian words added with the carry folded
// back, then the file's size added. offset places the piece in the file.
uint32_t ChecksumAdd(uint32_t sum, const uint8_t* piece, uint32_t count, uint32_t offset);
uint32_t ChecksumFinish(uint32_t sum, uint32_t fileSize);

}  // namespace payload
