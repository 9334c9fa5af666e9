#include "ui/licence_text.h"

#include "startup/state.h"

LicenceLoad LoadLicenceText(sys::Window owner, char** text) {
  *text = nullptr;
  sys::File file = sys::OpenRead(Setup.LicensePath);
  if (file == nullptr) {
    sys::ShowMessage(owner, "Error accessing License.txt", "Setup Error", sys::BOX_OK);
    return LicenceLoad::NotOpened;
  }
  const uint32_t size = sys::Size(file);
  char* block = nullptr;
  if (size != sys::INVALID_SIZE) {
    block = static_cast<char*>(sys::TakeBlock(size + 1));
    if (block == nullptr) {
      sys::Close(file);
      sys::ShowMessage(owner, "Can't get memory", "Setup Error", sys::BOX_OK);
      return LicenceLoad::NoMemory;
    }
  }
  if (block == nullptr || sys::Read(file, block, size) != size) {
    sys::ReleaseBlock(block);
    sys::Close(file);
    sys::ShowMessage(owner, "Setup Error", "File Error", sys::BOX_OK);
    return LicenceLoad::NotRead;
  }
  sys::Close(file);
  block[size] = 0;
  *text = block;
  return LicenceLoad::Loaded;
}
