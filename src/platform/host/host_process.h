#pragma once

namespace host {

// What the end of a process does for the system layer on the host: closes
// the files and frees the memory blocks the program left.
void ReleaseProcessHandles();

}  // namespace host
