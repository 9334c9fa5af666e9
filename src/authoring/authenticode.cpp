#include "authoring/authenticode.h"

#include <memory>
#include <vector>

#include "authoring/libcrypto.h"
#include "authoring/setup_file.h"
#include "payload/format.h"

namespace authoring {
namespace {

// libcrypto's functions; CheckAuthenticode opens the library before
// anything here is called.
const Libcrypto& Crypto() { return *SystemLibcrypto(nullptr); }

// WIN_CERTIFICATE: dwLength, wRevision 2.0, wCertificateType PKCS#7 signed data.
constexpr uint32_t kCertificateHeader = 8;
constexpr uint16_t kRevision2 = 0x0200;
constexpr uint16_t kTypePkcsSignedData = 0x0002;
constexpr char kSpcIndirectData[] = "1.3.6.1.4.1.311.2.1.4";

struct FreePkcs7 {
  void operator()(PKCS7* p) const { Crypto().PKCS7_free(p); }
};
struct FreeBio {
  void operator()(BIO* p) const { Crypto().BIO_free_all(p); }
};
struct FreeSigners {
  void operator()(STACK_OF(X509)* p) const { Crypto().OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK*>(p)); }
};
struct FreeObject {
  void operator()(ASN1_OBJECT* p) const { Crypto().ASN1_OBJECT_free(p); }
};
struct FreeDigest {
  void operator()(EVP_MD_CTX* p) const { Crypto().EVP_MD_CTX_free(p); }
};

// One DER element: its whole encoding and its contents.
struct Der {
  std::span<const uint8_t> whole;
  std::span<const uint8_t> contents;
};

// Reads the element at the start of in with the given tag and moves in past it.
std::optional<Der> ReadDer(std::span<const uint8_t>& in, uint8_t tag) {
  if (in.size() < 2 || in[0] != tag) return std::nullopt;
  size_t length = in[1];
  size_t header = 2;
  if (length >= 0x80) {
    size_t count = length - 0x80;
    if (count == 0 || count > 4 || in.size() < 2 + count) return std::nullopt;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = length << 8 | in[2 + i];
    header += count;
  }
  if (in.size() - header < length) return std::nullopt;
  Der element{in.subspan(0, header + length), in.subspan(header, length)};
  in = in.subspan(header + length);
  return element;
}

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kObjectId = 0x06;

// SpcIndirectDataContent ::= SEQUENCE { data SEQUENCE {...},
//   messageDigest SEQUENCE { AlgorithmIdentifier SEQUENCE { OID, ... }, OCTET STRING } }
struct IndirectData {
  std::span<const uint8_t> signedBytes;  // the contents of the outer SEQUENCE: what the signature covers
  std::span<const uint8_t> algorithm;    // the digest algorithm's OID, whole
  std::span<const uint8_t> digest;
};

std::optional<IndirectData> ReadIndirectData(std::span<const uint8_t> in) {
  auto outer = ReadDer(in, kSequence);
  if (!outer) return std::nullopt;
  std::span<const uint8_t> fields = outer->contents;
  auto data = ReadDer(fields, kSequence);
  auto digestInfo = ReadDer(fields, kSequence);
  if (!data || !digestInfo) return std::nullopt;
  std::span<const uint8_t> info = digestInfo->contents;
  auto algorithmId = ReadDer(info, kSequence);
  auto digest = ReadDer(info, kOctetString);
  if (!algorithmId || !digest) return std::nullopt;
  std::span<const uint8_t> algorithmFields = algorithmId->contents;
  auto oid = ReadDer(algorithmFields, kObjectId);
  if (!oid) return std::nullopt;
  return IndirectData{outer->contents, oid->whole, digest->contents};
}

std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string SubjectOf(X509* certificate) {
  const Libcrypto& c = Crypto();
  std::unique_ptr<BIO, FreeBio> out(c.BIO_new(c.BIO_s_mem()));
  if (!out) return "";
  // One line, "CN=..., O=...", with control and non-ASCII bytes escaped.
  c.X509_NAME_print_ex(out.get(), c.X509_get_subject_name(certificate), 0, XN_FLAG_ONELINE & ~XN_FLAG_SPC_EQ);
  char* text = nullptr;
  long length = c.BIO_ctrl(out.get(), BIO_CTRL_INFO, 0, reinterpret_cast<char*>(&text));
  return length > 0 ? std::string(text, static_cast<size_t>(length)) : "";
}

// The Authenticode digest: the file up to the certificate table without the
// CheckSum and the security directory entry.
std::optional<std::vector<uint8_t>> DigestOfFile(std::span<const uint8_t> file, const payload::ImageLayout& image,
                                                 const EVP_MD* md) {
  const Libcrypto& c = Crypto();
  std::unique_ptr<EVP_MD_CTX, FreeDigest> context(c.EVP_MD_CTX_new());
  if (!context || c.EVP_DigestInit_ex(context.get(), md, nullptr) != 1) return std::nullopt;
  const uint32_t end = image.certificatesAt;
  struct Skip {
    uint32_t at, size;
  };
  const Skip skips[] = {{image.checksumAt, payload::CHECKSUM_SIZE},
                        {image.securityEntryAt, payload::SECURITY_ENTRY_SIZE}};
  uint32_t from = 0;
  for (const Skip& skip : skips) {
    if (skip.at < from || skip.at + skip.size > end) return std::nullopt;
    if (c.EVP_DigestUpdate(context.get(), file.data() + from, skip.at - from) != 1) return std::nullopt;
    from = skip.at + skip.size;
  }
  if (c.EVP_DigestUpdate(context.get(), file.data() + from, end - from) != 1) return std::nullopt;
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned size = 0;
  if (c.EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) return std::nullopt;
  digest.resize(size);
  return digest;
}

// The signer's signature over the signed attributes, whose message digest
// must be that of the signed bytes.
bool SignatureVerifies(PKCS7* p7, std::span<const uint8_t> signedBytes, X509* signer) {
  const Libcrypto& c = Crypto();
  BIO* content = c.BIO_new_mem_buf(signedBytes.data(), static_cast<int>(signedBytes.size()));
  if (content == nullptr) return false;
  std::unique_ptr<BIO, FreeBio> chain(c.PKCS7_dataInit(p7, content));
  if (!chain) {
    c.BIO_free(content);
    return false;
  }
  char sink[4096];
  while (c.BIO_read(chain.get(), sink, sizeof sink) > 0) {
  }
  auto* infos = reinterpret_cast<const OPENSSL_STACK*>(c.PKCS7_get_signer_info(p7));
  if (infos == nullptr || c.OPENSSL_sk_num(infos) != 1) return false;
  auto* info = static_cast<PKCS7_SIGNER_INFO*>(c.OPENSSL_sk_value(infos, 0));
  return c.PKCS7_signatureVerify(chain.get(), p7, info, signer) == 1;
}

AuthenticodeCheck Unreadable(std::string why) {
  if (const Libcrypto* c = SystemLibcrypto(nullptr)) c->ERR_clear_error();
  AuthenticodeCheck check;
  check.unreadable = std::move(why);
  return check;
}

}  // namespace

AuthenticodeCheck CheckAuthenticode(std::span<const uint8_t> file, const payload::ImageLayout& image) {
  std::string missing;
  if (SystemLibcrypto(&missing) == nullptr) return Unreadable("the signature cannot be checked: " + missing);
  const Libcrypto& c = Crypto();
  if (image.certificatesAt > file.size() || file.size() - image.certificatesAt < kCertificateHeader) {
    return Unreadable("no certificate table in the file");
  }
  std::span<const uint8_t> table = file.subspan(image.certificatesAt);
  uint32_t length = payload::ReadLe32(table.data());
  if (payload::ReadLe16(table.data() + 4) != kRevision2 || payload::ReadLe16(table.data() + 6) != kTypePkcsSignedData) {
    return Unreadable("its first certificate is not a PKCS#7 signature of revision 2");
  }
  if (length < kCertificateHeader || length > table.size()) return Unreadable("its first certificate's length is wrong");

  const unsigned char* der = table.data() + kCertificateHeader;
  std::unique_ptr<PKCS7, FreePkcs7> p7(c.d2i_PKCS7(nullptr, &der, static_cast<long>(length - kCertificateHeader)));
  if (!p7 || c.OBJ_obj2nid(p7->type) != NID_pkcs7_signed || p7->d.sign == nullptr || p7->d.sign->contents == nullptr) {
    return Unreadable("its first certificate holds no PKCS#7 signed data");
  }
  PKCS7* inner = p7->d.sign->contents;
  char type[64] = {};
  c.OBJ_obj2txt(type, sizeof type, inner->type, 1);
  if (std::string_view(type) != kSpcIndirectData || inner->d.other == nullptr ||
      inner->d.other->type != V_ASN1_SEQUENCE) {
    return Unreadable("the signed data is not an Authenticode digest");
  }
  const ASN1_STRING* sequence = inner->d.other->value.sequence;
  auto indirect =
      ReadIndirectData({c.ASN1_STRING_get0_data(sequence), static_cast<size_t>(c.ASN1_STRING_length(sequence))});
  if (!indirect) return Unreadable("the Authenticode digest cannot be read");

  const unsigned char* oid = indirect->algorithm.data();
  std::unique_ptr<ASN1_OBJECT, FreeObject> algorithm(
      c.d2i_ASN1_OBJECT(nullptr, &oid, static_cast<long>(indirect->algorithm.size())));
  const EVP_MD* md = algorithm ? c.EVP_get_digestbyname(c.OBJ_nid2sn(c.OBJ_obj2nid(algorithm.get()))) : nullptr;
  if (md == nullptr) return Unreadable("the digest algorithm is not known");

  std::unique_ptr<STACK_OF(X509), FreeSigners> signers(c.PKCS7_get0_signers(p7.get(), nullptr, 0));
  auto* signerStack = reinterpret_cast<const OPENSSL_STACK*>(signers.get());
  if (!signers || c.OPENSSL_sk_num(signerStack) != 1) return Unreadable("the signer's certificate is not in the signature");
  auto* signer = static_cast<X509*>(c.OPENSSL_sk_value(signerStack, 0));

  AuthenticodeCheck check;
  check.subject = SubjectOf(signer);
  check.digestName = c.OBJ_nid2sn(c.EVP_MD_get_type(md));
  check.digestHeld = Hex(indirect->digest);
  auto digest = DigestOfFile(file, image, md);
  if (!digest) return Unreadable("the signed ranges of the file do not fit its headers");
  check.digestOfFile = Hex(*digest);
  check.signatureVerifies = SignatureVerifies(p7.get(), indirect->signedBytes, signer);
  c.ERR_clear_error();
  return check;
}

std::optional<AuthenticodeCheck> CheckAuthenticode(std::span<const uint8_t> file) {
  std::optional<payload::ImageLayout> image = ImageLayoutOf(file);
  if (!image || !image->Signed()) return std::nullopt;
  return CheckAuthenticode(file, *image);
}

uint32_t FileChecksum(std::span<const uint8_t> file, const payload::ImageLayout& image) {
  auto size = static_cast<uint32_t>(file.size());
  uint32_t field = image.checksumAt;
  if (field == 0 || size < field + payload::CHECKSUM_SIZE) return 0;
  // The CheckSum field itself counts as zero.
  uint32_t sum = payload::ChecksumAdd(0, file.data(), field, 0);
  uint32_t after = field + payload::CHECKSUM_SIZE;
  sum = payload::ChecksumAdd(sum, file.data() + after, size - after, after);
  return payload::ChecksumFinish(sum, size);
}

}  // namespace authoring
