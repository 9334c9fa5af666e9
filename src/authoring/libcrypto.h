// OpenSSL's libcrypto, opened the first time a signature is checked rather
// than with every run of qxpack: most runs never check one, and loading the
// library at start-up costs each of them more than half a millisecond.
//
// Use: SystemLibcrypto() opens the system's libcrypto.so.3 once and gives
// its functions, or nullptr and a reason when the library cannot be opened
// or lacks one of them. The library stays open for the rest of the process.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <string>

namespace authoring {

// Every function the signature check calls, by its name in the library.
#define QX_LIBCRYPTO_FUNCTIONS(X) \
  X(ASN1_OBJECT_free)             \
  X(ASN1_STRING_get0_data)        \
  X(ASN1_STRING_length)           \
  X(BIO_ctrl)                     \
  X(BIO_free)                     \
  X(BIO_free_all)                 \
  X(BIO_new)                      \
  X(BIO_new_mem_buf)              \
  X(BIO_read)                     \
  X(BIO_s_mem)                    \
  X(d2i_ASN1_OBJECT)              \
  X(d2i_PKCS7)                    \
  X(ERR_clear_error)              \
  X(EVP_DigestFinal_ex)           \
  X(EVP_DigestInit_ex)            \
  X(EVP_DigestUpdate)             \
  X(EVP_get_digestbyname)         \
  X(EVP_MD_CTX_free)              \
  X(EVP_MD_CTX_new)               \
  X(EVP_MD_get_type)              \
  X(OBJ_nid2sn)                   \
  X(OBJ_obj2nid)                  \
  X(OBJ_obj2txt)                  \
  X(OPENSSL_sk_free)              \
  X(OPENSSL_sk_num)               \
  X(OPENSSL_sk_value)             \
  X(PKCS7_dataInit)               \
  X(PKCS7_free)                   \
  X(PKCS7_get0_signers)           \
  X(PKCS7_get_signer_info)        \
  X(PKCS7_signatureVerify)        \
  X(X509_get_subject_name)        \
  X(X509_NAME_print_ex)

struct Libcrypto {
#define QX_LIBCRYPTO_POINTER(name) decltype(&::name) name = nullptr;
  QX_LIBCRYPTO_FUNCTIONS(QX_LIBCRYPTO_POINTER)
#undef QX_LIBCRYPTO_POINTER
};

// The functions of the library file (a name for the dynamic loader to find,
// or a path): true, or false with error set and the library closed again.
bool OpenLibcrypto(const char* file, Libcrypto* functions, std::string* error);

// The system's libcrypto.so.3, opened on the first call; nullptr when that
// failed, with why in *error (when given).
const Libcrypto* SystemLibcrypto(std::string* error);

}  // namespace authoring
