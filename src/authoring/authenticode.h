// The Authenticode signature of a signed setup file, checked with OpenSSL's
// libcrypto: the digest of the file's bytes (all but the CheckSum, the
// security directory entry and the certificate table itself) against the one
// the signature holds, and the signature over it against the signer's
// certificate. Whether that certificate is trusted is not judged here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "payload/pe_image.h"

namespace authoring {

struct AuthenticodeCheck {
  // Set when the table holds no readable Authenticode signature; the fields
  // below are then empty.
  std::optional<std::string> unreadable;
  std::string subject;     // the signer's certificate subject: "CN=..., O=..."
  std::string digestName;  // the digest algorithm: "SHA256"
  std::string digestHeld;  // hexadecimal, as the signature holds it
  std::string digestOfFile;
  bool signatureVerifies = false;  // the signer's signature over the signed attributes and digest

  bool Sound() const { return !unreadable && digestHeld == digestOfFile && signatureVerifies; }
};

// Checks the first certificate of the table (the WIN_CERTIFICATE at
// image.certificatesAt, which must lie whole inside file).
AuthenticodeCheck CheckAuthenticode(std::span<const uint8_t> file, const payload::ImageLayout& image);

// The same for a whole file, reading its headers; nullopt when it is not signed.
std::optional<AuthenticodeCheck> CheckAuthenticode(std::span<const uint8_t> file);

// The PE CheckSum of the whole file, as a signing tool sets it.
uint32_t FileChecksum(std::span<const uint8_t> file, const payload::ImageLayout& image);

}  // namespace authoring
