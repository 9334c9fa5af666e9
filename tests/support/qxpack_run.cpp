#include "support/qxpack_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {
namespace fs = std::filesystem;
namespace {

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

namespace {

RunResult RunWords(const std::vector<std::string>& words) {
  TempDir capture;
  std::string command;
  for (const std::string& word : words) command += (command.empty() ? "" : " ") + Quote(word);
  command += " >" + Quote((capture / "out").string()) + " 2>" + Quote((capture / "err").string()) + " </dev/null";
  int status = std::system(command.c_str());
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return {code, Slurp(capture / "out"), Slurp(capture / "err")};
}

}  // namespace

RunResult RunQxpack(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
  std::vector<std::string> words;
  if (!env.empty()) {
    words.push_back("env");
    words.insert(words.end(), env.begin(), env.end());
  }
  words.push_back(QX_QXPACK);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return RunWords(words);
}

RunResult RunCommand(const std::vector<std::string>& words) { return RunWords(words); }

bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + Quote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  path_ = fs::temp_directory_path() /
          ("qxtests-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code error;
  fs::remove_all(path_, error);
}

}  // namespace testing_support
