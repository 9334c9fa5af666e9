// Loading the licence text for the licence dialog, with its failure boxes.
#pragma once

#include "platform/platform.h"

enum class LicenceLoad {
  Loaded,     // *text holds the whole file and a closing zero
  NotOpened,  // "Error accessing License.txt" was shown
  NoMemory,   // "Can't get memory" was shown
  NotRead,    // "Setup Error" (caption "File Error") was shown
};

// Reads the file at LicensePath whole into a fresh block, with a zero after
// its bytes and line ends as stored. The caller releases the block with
// sys::ReleaseBlock. A failure shows its box, owned by owner, closes the
// file and leaves *text null. A size that cannot be queried, and a read
// that brings fewer bytes than the file holds, count as a failed read.
LicenceLoad LoadLicenceText(sys::Window owner, char** text);

// Whether a failed load also ends Setup at once with the quit message; the
// other failure only closes the dialog without acceptance.
inline bool LoadFailureQuits(LicenceLoad result) {
  return result == LicenceLoad::NotOpened || result == LicenceLoad::NoMemory;
}
