#pragma once

#include <cstddef>

namespace host {

// What the end of a process does for the system layer on the host: closes
// the files and frees the memory blocks the program left.
void ReleaseProcessHandles();

// How many files the program holds open now.
size_t OpenFileCount();

}  // namespace host
