// qxpack sign: Authenticode signing of a setup file with osslsigncode, then
// the signed file verified before it takes the setup file's place.
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "authoring/builder.h"
#include "authoring/script_text.h"
#include "authoring/setup_file.h"
#include "files.h"
#include "process.h"
#include "verbs.h"

namespace qxpack {
namespace {
namespace fs = std::filesystem;

constexpr char kSigner[] = "osslsigncode";

struct Options {
  std::string setup;
  std::string pkcs12;
  std::optional<std::string> passEnv;
  std::optional<std::string> timestamp;
  std::optional<std::string> name;
  std::optional<std::string> out;
};


// A directory beside the output for osslsigncode to write into (it writes
// no file over an existing one), removed with what it holds.
class ScratchDir {
 public:
  explicit ScratchDir(const fs::path& beside) {
    std::string pattern = (beside.parent_path().empty() ? fs::path(".") : beside.parent_path()) / ".qxpack-sign-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw Failure(pattern + ": cannot make a scratch directory beside the output");
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The setup file as it stands: it must be one, with a sound chain.
void CheckUnsigned(const std::string& path, std::string* appName) {
  std::vector<uint8_t> bytes;
  authoring::SetupFile setup = LoadSetup(path, bytes);
  if (setup.chainBreak) throw Failure(path + ": not signed: the record chain: " + *setup.chainBreak);
  if (setup.certificates && setup.certificates->misplaced) {
    throw Failure(path + ": not signed: " + *setup.certificates->misplaced);
  }
  if (setup.records.empty()) throw Failure(path + ": not signed: it holds no records");
  authoring::DecodedRecord script = authoring::DecodeRecord(setup.records[0]);
  *appName = authoring::ParseScript(std::string(script.data.begin(), script.data.end())).Value("Install", "AppName");
}

std::vector<std::string> SignerArguments(const Options& options, const std::string& description,
                                         const fs::path& signedPath) {
  std::vector<std::string> arguments = {"sign", "-pkcs12", fs::absolute(options.pkcs12).string(), "-h", "sha256"};
  if (options.passEnv) arguments.insert(arguments.end(), {"-readpass", "-"});
  if (!description.empty()) arguments.insert(arguments.end(), {"-n", description});
  if (options.timestamp) {
    arguments.insert(arguments.end(), {"-ts", *options.timestamp});
  } else if (std::optional<std::time_t> epoch = authoring::SourceDateEpoch()) {
    // The signing time is the only thing that differs between two signings.
    arguments.insert(arguments.end(), {"-time", std::to_string(*epoch)});
  }
  // Absolute paths: a name starting with "-" must not read as an option.
  arguments.insert(arguments.end(), {"-in", fs::absolute(options.setup).string(), "-out", signedPath.string()});
  return arguments;
}

void Sign(const Options& options) {
  std::string appName;
  CheckUnsigned(options.setup, &appName);
  std::string password;
  if (options.passEnv) {
    const char* value = std::getenv(options.passEnv->c_str());
    if (value == nullptr) throw Failure("--pass-env " + *options.passEnv + ": that variable is not set", EXIT_ERRORS);
    password = value;
  }
  std::optional<std::string> signer = FindProgram(kSigner);
  if (!signer) {
    throw Failure(std::string(kSigner) +
                  " is not installed, and qxpack sign runs it: install it (Debian: apt-get install osslsigncode)");
  }

  fs::path out = options.out.value_or(options.setup);
  ScratchDir scratch(out);
  fs::path signedPath = scratch.path() / "signed.exe";
  std::string description = options.name.value_or(appName);
  ProcessResult run;
  try {
    run = RunProgram(*signer, SignerArguments(options, description, signedPath), password);
  } catch (const authoring::AuthoringError& e) {
    throw Failure(e.what());
  }
  if (run.exitCode != 0 || !fs::exists(signedPath)) {
    throw Failure(options.setup + ": " + kSigner + " could not sign it (exit " + std::to_string(run.exitCode) +
                  "); it said:\n" + run.output);
  }

  std::vector<uint8_t> bytes = ReadWholeFile(signedPath);
  authoring::VerifyReport report = authoring::VerifySetup(bytes, out.string());
  if (!report.problems.empty() || !report.signedBy) {
    std::string problems;
    for (const std::string& problem : report.problems) problems += "\n  " + problem;
    throw Failure(options.setup + ": the file " + kSigner + " signed does not verify; " + out.string() +
                  " is left as it was:" + problems);
  }
  std::error_code error;
  if (fs::exists(options.setup) && out == fs::path(options.setup)) {
    fs::permissions(signedPath, fs::status(options.setup).permissions(), error);
  }
  fs::rename(signedPath, out, error);
  if (error) throw Failure(out.string() + ": cannot be written: " + error.message());
  std::cout << out.string() << ": signed by " << *report.signedBy << "\n";
}

}  // namespace

void AddSignVerb(CLI::App& app, int* result) {
  auto options = std::make_shared<Options>();
  auto* sign = app.add_subcommand("sign", "Sign a setup file (Authenticode, with osslsigncode)");
  sign->add_option("SETUP", options->setup, "setup file to sign (Setup.exe)")->required();
  sign->add_option("--pkcs12", options->pkcs12, "the publisher's certificate and key (.p12 or .pfx)")->required();
  sign->add_option("--pass-env", options->passEnv,
                   "name of the environment variable that holds the PKCS#12 password (never on the command line)");
  sign->add_option("--timestamp", options->timestamp, "RFC 3161 time-stamping server URL");
  sign->add_option("--name", options->name, "description shown by Windows (default: the script's AppName)");
  sign->add_option("-o,--output", options->out, "signed file to write (default: replace SETUP)");
  sign->footer(
      "Runs osslsigncode sign with a SHA-256 digest, then checks the signed file as qxpack verify\n"
      "does before it replaces SETUP (or is written to --output); a signed file is signed anew.\n"
      "With SOURCE_DATE_EPOCH set and no --timestamp, that is the signing time, so signing the\n"
      "same file twice gives the same bytes.\n"
      "Example: qxpack sign Setup.exe --pkcs12 publisher.p12 --pass-env QX_PASS (password in $QX_PASS)");
  sign->callback([options, result] {
    Sign(*options);
    *result = EXIT_OK;
  });
}

}  // namespace qxpack
