// A setup file read from its bytes: the stub's size from its PE headers and
// the chain of records after it, read through the same checks the stub uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "payload/pe_image.h"

namespace authoring {

// A failure of the authoring library that ends the operation; the message
// names the file and says what to do.
struct AuthoringError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SetupRecord {
  unsigned index;
  uint32_t offset;  // of its tag in the file
  uint32_t recordSize;
  uint16_t fatDate;
  uint16_t fatTime;
  uint8_t attributes;
  std::string name;
  uint32_t uncompressedSize;
  std::span<const uint8_t> stream;  // a view into the bytes the file was read from
};

// The certificate table that signing appended behind the records, as the
// security directory names it.
struct CertificateTable {
  uint32_t offset;
  uint32_t size;
  // Set when the table is not where the directory says, or not whole there:
  // inside the program, past the end of the file, off a multiple of 8, not
  // the last bytes of the file, or without a certificate at its start.
  std::optional<std::string> misplaced;
};

struct SetupFile {
  uint32_t stubSize;
  std::vector<SetupRecord> records;
  uint32_t chainEnd;  // where the chain stopped: the payload's end when it is sound
  // Set when the chain stopped before the payload's end, saying why.
  std::optional<std::string> chainBreak;
  // Set when the file is signed. The payload then ends at the table (after
  // the zero bytes that bring the chain's end to a multiple of 8).
  std::optional<CertificateTable> certificates;
};

// Reads the stub size and the record chain; the records view into bytes,
// which must outlive the result. Throws AuthoringError when the bytes are no
// PE file or are shorter than the stub.
SetupFile ReadSetupFile(std::span<const uint8_t> bytes);

// The stub size from a program's PE headers; 0 when they are not a PE file's.
uint32_t StubSizeOf(std::span<const uint8_t> bytes);
// The layout its PE headers give; nullopt when they are not a PE file's.
std::optional<payload::ImageLayout> ImageLayoutOf(std::span<const uint8_t> bytes);

struct DecodedRecord {
  std::vector<uint8_t> data;  // every byte the decoder produced
  uint64_t produced;
  uint64_t bitsUsed;
  // The stream decodes to exactly its declared length from the bits it holds.
  bool Sound(const SetupRecord& record) const {
    return produced == record.uncompressedSize && bitsUsed <= 8 * uint64_t{record.stream.size()};
  }
};

// Decodes the record; a declared length beyond what its stream could ever
// give (payload::MaxDecodedSize) is decoded only that far.
DecodedRecord DecodeRecord(const SetupRecord& record);

// The record's name as text for messages: "record 3 (doc\readme.txt)".
std::string Describe(const SetupRecord& record);

// Every problem of a setup file: the chain, each record's stream and name,
// the script linted against the records, and of a signed file the place of
// its certificate table, its Authenticode digest and signature, and its PE
// CheckSum. Empty when all is sound.
// Lint warnings count only under strict.
struct VerifyReport {
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
  std::optional<std::string> signedBy;  // the signer's subject, when the signature was read
};
VerifyReport VerifySetup(std::span<const uint8_t> bytes, const std::string& fileName);

}  // namespace authoring
