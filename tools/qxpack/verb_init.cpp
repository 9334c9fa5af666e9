// qxpack init: a starter setup script for the files under a directory.
#include <algorithm>
#include <iostream>

#include "authoring/builder.h"
#include "authoring/script_lint.h"
#include "authoring/setup_file.h"
#include "authoring/starter_script.h"
#include "authoring/stored_names.h"
#include "files.h"
#include "verbs.h"

namespace qxpack {
namespace {
namespace fs = std::filesystem;

struct Options {
  std::string dir;
  std::optional<std::string> app;
  std::string by;
  std::string version = "1.0";
  bool registerDlls = false;
  std::string out = "setup.inf";
  bool force = false;
};

struct Found {
  std::vector<fs::path> files;     // in packing order
  std::vector<std::string> names;  // their stored names
  std::optional<fs::path> license;
};

bool Hidden(const fs::path& path) { return path.filename().string().starts_with("."); }

// The application files: regular files below dir, hidden names (".git",
// ".DS_Store") left out, sorted by stored name. A licence at the top is the
// licence, not a file; the script being written is no file either.
Found FindFiles(const fs::path& dir, const fs::path& out) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) throw Failure(dir.string() + ": not a directory", EXIT_ERRORS);
  Found found;
  std::vector<std::pair<std::string, fs::path>> files;
  fs::path outAbsolute = fs::weakly_canonical(fs::absolute(out), error);
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    if (Hidden(it->path())) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    if (fs::weakly_canonical(fs::absolute(it->path()), error) == outAbsolute) continue;
    std::string name = authoring::StoredNameFor(it->path(), dir);
    if (authoring::SameStoredName(name, authoring::INSTALLED_LICENSE_NAME)) {
      found.license = it->path();
      continue;
    }
    files.emplace_back(name, it->path());
  }
  std::sort(files.begin(), files.end());
  for (auto& [name, path] : files) {
    found.names.push_back(name);
    found.files.push_back(path);
  }
  std::vector<authoring::NameSetProblem> problems = authoring::StoredNameSetProblems(found.names);
  if (!problems.empty()) {
    const auto& first = problems.front();
    throw Failure(found.files[first.index].string() + ": stored as \"" + found.names[first.index] +
                  "\": " + first.message);
  }
  return found;
}

std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+=:,@") ==
                           std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Init(const Options& options) {
  fs::path dir = options.dir;
  Found found = FindFiles(dir, options.out);
  authoring::StarterOptions starter;
  fs::path normal = fs::absolute(dir).lexically_normal();
  starter.appName = options.app.value_or((normal.has_filename() ? normal : normal.parent_path()).filename().string());
  starter.publisher = options.by;
  starter.version = options.version;
  starter.registerDlls = options.registerDlls;
  std::string script;
  try {
    script = authoring::StarterScript(starter, found.names);
  } catch (const authoring::AuthoringError& e) {
    throw Failure(e.what(), EXIT_ERRORS);
  }

  // What is written must build: the script linted against the files.
  auto diagnostics = authoring::LintScript(script, {found.names.size(), found.names});
  if (authoring::CountOf(diagnostics, authoring::Severity::Error) != 0) {
    std::string text;
    for (const auto& d : diagnostics) text += "\n  " + authoring::FormatDiagnostic(options.out, d);
    throw Failure("not written: the script for these files would not build:" + text);
  }
  std::error_code error;
  if (fs::exists(options.out, error) && !options.force) {
    throw Failure(options.out + ": exists already; give --force to replace it, or -o another name");
  }
  WriteWholeFile(options.out, std::span(reinterpret_cast<const uint8_t*>(script.data()), script.size()));

  std::cout << "wrote " << options.out << ": " << starter.appName << " " << starter.version << ", "
            << found.names.size() << " files\n";
  std::string license = found.license ? found.license->string() : "License.txt";
  if (!found.license) std::cout << "no License.txt at the top of " << options.dir << ": write the licence text to one\n";
  std::cout << "build it with:\n  qxpack build --script " << ShellWord(options.out) << " --license "
            << ShellWord(license) << " --root " << ShellWord(options.dir) << " -o Setup.exe";
  for (const fs::path& file : found.files) std::cout << " " << ShellWord(file.string());
  std::cout << "\n";
}

}  // namespace

void AddInitVerb(CLI::App& app, int* result) {
  auto options = std::make_shared<Options>();
  auto* init = app.add_subcommand("init", "Write a starter setup script for the files under a directory");
  init->add_option("DIR", options->dir, "the application's files, laid out as they are to be installed")->required();
  init->add_option("--app", options->app, "the application's name (default: DIR's name)");
  init->add_option("--by", options->by, "the publisher: AppBy and CompReg (default: left as comments)");
  init->add_option("--version", options->version, "VerNum, shown with the name in the installed-software list")
      ->capture_default_str();
  init->add_flag("--register-dlls", options->registerDlls,
                 "register each DLL at the top of DIR with regsvr32 (default: commented lines)");
  init->add_option("-o,--output", options->out, "the script to write")->capture_default_str();
  init->add_flag("--force", options->force, "replace an existing script");
  init->footer(
      "The script names every file under DIR (hidden names starting with \".\" left out, a\n"
      "License.txt at the top taken as the licence), sorted by name: FileNum, DefDir and\n"
      "AppName, AppFile, a program-group shortcut for each .exe at the top of DIR, and\n"
      "commented lines for the optional keys (desktop and Quick Launch offers, DLLs, copy modes).\n"
      "It is linted before it is written, and printed is the qxpack build command for it.\n"
      "Example: qxpack init dist --app \"Hello World\" --by \"Example Ltd\" --version 2.0");
  init->callback([options, result] {
    Init(*options);
    *result = EXIT_OK;
  });
}

}  // namespace qxpack
