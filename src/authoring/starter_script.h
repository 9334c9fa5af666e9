// A starter setup script for a directory of application files: what
// qxpack init writes, ready to lint and build as it stands.
#pragma once

#include <string>
#include <vector>

namespace authoring {

struct StarterOptions {
  std::string appName;
  std::string publisher;  // empty: AppBy and CompReg are left as comments to fill in
  std::string version;
  bool registerDlls = false;  // a dll entry for each top-level DLL (else commented)
};

// The script's text (CR LF lines) for the application files' stored names,
// in the order they will be packed: [Install] with DefDir, AppName, AppFile
// (the first top-level .exe), AppBy, CompReg, VerNum and FileNum; a
// program-group link for each top-level .exe; commented lines for the
// optional keys and for each file's copy mode. Throws AuthoringError for an
// application name that cannot name a folder or a registry key.
std::string StarterScript(const StarterOptions& options, const std::vector<std::string>& storedNames);

// The folder name under Program Files for an application name: characters
// Windows refuses in file names left out, blanks and dots trimmed.
std::string FolderNameFor(const std::string& appName);

}  // namespace authoring
