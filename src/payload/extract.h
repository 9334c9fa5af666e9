// ExtractEntry: turns the payload record at the cursor into a file, and
// places the uninstaller copy.
#pragma once

#include <cstdint>

#include "payload/pe_image.h"
#include "payload/record.h"
#include "platform/platform.h"

enum ExtractMode {
  EXTRACT_FIRST = 0,        // rewind to the first record and write it to targetPath
  EXTRACT_NEXT = 1,         // write the record at the cursor to targetPath
  EXTRACT_INSTALL = 6,      // an application file below the directory in targetPath, logged
  EXTRACT_UNINSTALLER = 7,  // copy the program without payload to targetPath
};

// 1 when a record was written or skipped by its copy mode, or the uninstaller
// step ended; 0 when there is no further record or it cannot be read or
// written. targetPath is a 256-byte buffer; EXTRACT_INSTALL extends it in
// place from the installation directory to the file's full path.
int ExtractEntry(sys::Instance instance, char* targetPath, int mode, const char* scriptPath);

// ---- Shared steps, also used by the installation's own modes ----

// The program's size without payload, from its own PE headers; 0 when the
// file is not a PE image.
uint32_t StubSize(sys::File ownFile);

// Where the record chain ends: the end of the file, or the certificate table
// that signing appended behind the records (payload/pe_image.h).
uint32_t PayloadEnd(sys::File ownFile);

// Creates every directory along path: each prefix that ends just before a
// backslash, shortest first. Results are ignored.
void CreateDirectoriesAlong(const char* path);

// "Unable to write the file", a line break and the path, caption "File
// Error": a file the installation needs could not be written.
void ShowWriteError(const char* path);

// Gives an existing file that is read-only, hidden or system the normal
// attributes, since the system refuses to write over such a file or to
// delete a read-only one. Directories are left alone.
void MakeReplaceable(const char* path);

// ---- The installation's steps (install/extract_install.cpp) ----

enum class InstallTarget { Write, Skip, Refuse };

// Settles the destination of an application record: composes it into
// targetPath, writes the log entries and applies the copy mode.
InstallTarget SettleInstallTarget(const payload::RecordView& record, char* targetPath, const char* scriptPath);

// What the names of the next count records at the cursor ask of the
// installation: the longest of those whose files go below the installation
// directory (all but those of COPY_WINDIR), and the directory levels, one
// per separator, each of which takes a `dire` entry of the log. The scan
// stops at the end of the payload or at a damaged record.
struct InstalledNames {
  unsigned longest;
  uint64_t levels;
};
InstalledNames ScanInstalledNames(sys::Instance instance, int count, const char* scriptPath);

// Copies the program without payload (the first image.stubSize bytes of its
// own file) to targetPath, unless a larger file is already there. Of a signed
// setup file the copy gets the headers the program had before signing: no
// certificate table named, the CheckSum of the copy. Always 1.
int CopyUninstaller(sys::File ownFile, const payload::ImageLayout& image, const char* targetPath);
