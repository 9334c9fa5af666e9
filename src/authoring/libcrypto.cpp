#include "authoring/libcrypto.h"

#include <dlfcn.h>

namespace authoring {

bool OpenLibcrypto(const char* file, Libcrypto* functions, std::string* error) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    *error = std::string("cannot load ") + file + (why != nullptr ? std::string(": ") + why : std::string());
    return false;
  }
  Libcrypto found;
  const char* missing = nullptr;
#define QX_LIBCRYPTO_FIND(name)                                                   \
  if (missing == nullptr) {                                                       \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(library, #name)); \
    if (found.name == nullptr) missing = #name;                                   \
  }
  QX_LIBCRYPTO_FUNCTIONS(QX_LIBCRYPTO_FIND)
#undef QX_LIBCRYPTO_FIND
  if (missing != nullptr) {
    dlclose(library);
    *error = std::string(file) + " has no function " + missing + " (OpenSSL 3's libcrypto is needed)";
    return false;
  }
  *functions = found;
  return true;
}

const Libcrypto* SystemLibcrypto(std::string* error) {
  struct Loaded {
    Libcrypto functions;
    std::string error;
    bool ok;
    Loaded() : ok(OpenLibcrypto("libcrypto.so.3", &functions, &error)) {}
  };
  static const Loaded loaded;
  if (!loaded.ok && error != nullptr) *error = loaded.error;
  return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace authoring
