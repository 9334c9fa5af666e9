// qxpack simulate install|uninstall: runs the whole program in a host
// sandbox laid out like a Wine prefix, printing every message box and every
// started command.
#include <fstream>
#include <iostream>
#include <memory>

#include "files.h"
#include "payload/pe_image.h"
#include "platform/host/sandbox.h"
#include "ui/host/program_runner.h"
#include "verbs.h"

namespace qxpack {
namespace {

namespace fs = std::filesystem;

constexpr char kUninstallRoot[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct Options {
  std::string setup;
  std::string root;
  std::string dir;
  std::vector<std::string> answers;
  std::string browse;
  std::vector<std::string> faults;
  bool cancel = false;
  bool exitSetup = false;
  std::string product;
};

std::string AnswerName(int answer) {
  switch (answer) {
    case 1: return "OK";
    case 6: return "Yes";
    case 7: return "No";
    default: return std::to_string(answer);
  }
}

std::string ShowName(unsigned show) { return show == 0 ? "hidden" : show == 1 ? "normal" : std::to_string(show); }

// "\n" and "\r" in an answer's key stand for the line breaks of a question.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
      out += text[++i] == 'n' ? '\n' : '\r';
    } else {
      out += text[i];
    }
  }
  return out;
}

void AddAnswers(host::Sandbox& box, const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) {
    size_t equals = answer.rfind('=');
    std::string value = equals == std::string::npos ? "" : answer.substr(equals + 1);
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (equals == 0 || (value != "yes" && value != "no")) {
      throw Failure("--answer " + answer + ": expected KEY=yes or KEY=no, KEY being a question's text or caption",
                    EXIT_ERRORS);
    }
    std::string key = answer.substr(0, equals);
    box.answers[key] = value == "yes";
    box.answers.emplace(Unescape(key), value == "yes");
  }
}

void AddFaults(host::Sandbox& box, const std::vector<std::string>& faults) {
  for (const std::string& rule : faults) {
    try {
      box.faults.push_back(host::Sandbox::ParseFault(rule));
    } catch (const std::invalid_argument& e) {
      throw Failure("--fail " + rule + ": " + e.what(), EXIT_ERRORS);
    }
  }
}

std::unique_ptr<host::Sandbox> OpenSandbox(const Options& options, bool mustExist) {
  fs::path root(options.root);
  std::error_code error;
  if (mustExist && !fs::exists(root / "registry.reg", error)) {
    throw Failure(options.root + ": no sandbox here; run 'qxpack simulate install' with this --root first");
  }
  if (fs::exists(root, error) && !fs::is_directory(root, error)) throw Failure(options.root + ": not a directory");
  fs::create_directories(root, error);
  if (error) throw Failure(options.root + ": cannot create the sandbox: " + error.message());
  auto box = std::make_unique<host::Sandbox>(root);
  AddAnswers(*box, options.answers);
  AddFaults(*box, options.faults);
  box->onMessage = [](const host::MessageRecord& m) {
    std::cout << "box: [" << m.caption << "] " << host::Quote(m.text) << " -> " << AnswerName(m.answer) << "\n";
  };
  box->onCommand = [](const host::CommandRecord& c) {
    std::cout << "run: " << c.commandLine << " (" << ShowName(c.show) << (c.waited ? ", waited for" : "") << ")\n";
  };
  return box;
}

// Runs the program and keeps its journal beside the sandbox's registry.
void Run(host::Sandbox& box, const std::string& modulePath, const std::string& commandLine) {
  std::cout << "start: " << commandLine << "\n";
  int exitCode = 0;
  try {
    exitCode = host::RunProgram(box, modulePath, commandLine);
  } catch (const host::UnansweredQuestion& question) {
    std::ofstream(box.Root() / "journal.log", std::ios::app) << "\n";
    throw Failure("simulation stopped: the question " + host::Quote(question.text) + " (caption " +
                  host::Quote(question.caption) + ") has no answer; give --answer \"" + question.caption +
                  "=yes\" or \"=no\"");
  }
  std::ofstream journal(box.Root() / "journal.log", std::ios::app);
  for (const std::string& line : box.journal) journal << line << "\n";
  std::cout << "end: exit code " << exitCode << "\n";
}

void CheckSetupFile(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  struct View {
    const std::vector<uint8_t>* bytes;
  } view{&bytes};
  auto read = [](void* context, uint32_t offset, void* buffer, uint32_t count) -> uint32_t {
    const auto& data = *static_cast<View*>(context)->bytes;
    if (offset >= data.size()) return 0;
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, data.size() - offset));
    std::copy_n(data.begin() + offset, n, static_cast<uint8_t*>(buffer));
    return n;
  };
  uint32_t stub = payload::StubSizeFromHeaders(read, &view);
  if (stub == 0) throw Failure(path.string() + ": not a setup file (no Windows program headers)");
  if (bytes.size() <= stub) throw Failure(path.string() + ": not a setup file (no payload behind the program)");
}

void SimulateInstall(const Options& options) {
  CheckSetupFile(options.setup);
  auto box = OpenSandbox(options, false);
  box->wizard.cancel = options.cancel;
  box->wizard.exitSetup = options.exitSetup;
  if (!options.browse.empty()) box->wizard.picked = options.browse;
  if (!options.dir.empty()) box->wizard.directory = options.dir;
  std::string modulePath = host::ZDrivePath(options.setup);
  Run(*box, modulePath, "\"" + modulePath + "\"");
}

// The program and the command line of an uninstall command, as the system
// splits them: a quoted program name, or the text up to the first blank.
std::pair<std::string, std::string> SplitCommand(const std::string& command) {
  if (!command.empty() && command[0] == '"') {
    size_t close = command.find('"', 1);
    return {command.substr(1, close == std::string::npos ? std::string::npos : close - 1), command};
  }
  return {command.substr(0, command.find(' ')), command};
}

void SimulateUninstall(const Options& options) {
  auto box = OpenSandbox(options, true);
  std::vector<std::pair<std::string, std::string>> products;  // name, command
  const std::string root = kUninstallRoot;
  for (const std::string& key : box->registry.KeyPaths()) {
    if (key.size() <= root.size() || key.find('\\', root.size()) != std::string::npos) continue;
    auto command = box->registry.GetText(key, "UninstallString");
    if (command) products.emplace_back(key.substr(root.size()), *command);
  }
  if (!options.product.empty()) {
    std::erase_if(products, [&](const auto& p) { return p.first != options.product; });
  }
  if (products.empty()) throw Failure(options.root + ": no installed product with an UninstallString");
  if (products.size() > 1) {
    std::string names;
    for (const auto& p : products) names += "\n  " + p.first;
    throw Failure("several products are installed; choose one with --product:" + names, EXIT_ERRORS);
  }
  auto [program, commandLine] = SplitCommand(products.front().second);
  auto hostPath = box->HostPath(program);
  std::error_code error;
  if (!hostPath || !fs::is_regular_file(*hostPath, error)) throw Failure("the uninstaller " + program + " is missing");
  Run(*box, program, commandLine);
}

void AddCommonOptions(CLI::App* verb, Options& options) {
  verb->add_option("--root", options.root, "sandbox directory (laid out like a Wine prefix)")->required();
  verb->add_option("--answer", options.answers,
                   "answer to a Yes/No question: KEY=yes|no, KEY being its text or its caption (repeatable)");
  verb->add_option("--fail", options.faults,
                   "make a system call fail: OPERATION[#N][:PATTERN], every matching call or only the Nth "
                   "(repeatable; see below)");
}

std::string FaultHelp() {
  std::string help =
      "--fail OPERATION[#N][:PATTERN] makes the sandbox's system calls fail as a full disk, a file in\n"
      "use or a broken registry would. PATTERN is matched against the call's subject without regard\n"
      "to case, * standing for any characters and ? for one (default *); #N fails only the Nth\n"
      "matching call. Failed calls are marked \"(injected)\" in journal.log. Operations:\n";
  for (const auto& [name, meaning] : host::Sandbox::FaultOperations()) help += "  " + name + ": " + meaning + "\n";
  return help + "Example: --fail 'WriteFile:*\\Tool.exe' --fail 'DeleteFileA#1'";
}

}  // namespace

void AddSimulateVerb(CLI::App& app, int* result) {
  auto* simulate = app.add_subcommand("simulate", "Run a setup file or its uninstaller in a sandbox on Linux");
  simulate->require_subcommand(1);
  simulate->footer(
      "Example: qxpack simulate install Setup.exe --root box --answer \"Setup Complete=no\" &&\n"
      "qxpack simulate uninstall --root box --answer Uninstall=yes");
  auto options = std::make_shared<Options>();

  auto* install = simulate->add_subcommand(
      "install", "Run SETUP.exe as on Windows: the wizard answers Next, Accept, the directory, Finish");
  install->add_option("SETUP", options->setup, "setup file")->required()->check(CLI::ExistingFile);
  AddCommonOptions(install, *options);
  install->add_option("--dir", options->dir, "installation directory to type in the wizard, e.g. \"C:\\Tools\\App\"");
  install->add_option("--browse", options->browse,
                      "directory shown in the folder picker when OK is pressed (before --dir, if both)");
  install->add_flag("--cancel", options->cancel, "press Cancel on the wizard's first page");
  auto* exitSetup = install->add_flag("--exit-setup", options->exitSetup, "decline the licence: Exit Setup");
  exitSetup->excludes(install->get_option("--cancel"));
  install->footer(FaultHelp() +
                  "\nExample: qxpack simulate install Setup.exe --root box --answer \"Setup Complete=no\"");
  install->callback([options, result] {
    SimulateInstall(*options);
    *result = EXIT_OK;
  });

  auto* uninstall = simulate->add_subcommand(
      "uninstall", "Run the installed product's UninstallString from the sandbox registry");
  AddCommonOptions(uninstall, *options);
  uninstall->add_option("--product", options->product, "the product's key name when several are installed");
  uninstall->footer(FaultHelp() + "\nExample: qxpack simulate uninstall --root box --answer Uninstall=yes");
  uninstall->callback([options, result] {
    SimulateUninstall(*options);
    *result = EXIT_OK;
  });
}

}  // namespace qxpack
