// qxpack init: the starter script lints clean, and the build command it
// prints packs a setup file that installs.
#include <gtest/gtest.h>

#include <fstream>

#include "authoring/script_text.h"
#include "support/qxpack_run.h"
#include "support/setup_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunQxpack;
using testing_support::RunResult;
using testing_support::TempDir;

void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class QxpackInit : public testing::Test {
 protected:
  void SetUp() override {
    const auto stub = testing_support::MinimalStub();
    std::ofstream(dir / "stub.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(stub.data()), static_cast<std::streamsize>(stub.size()));
  }
  // Runs the build command init printed, with the test's stub, in dir.
  RunResult RunPrintedBuild(const std::string& initOutput) {
    size_t at = initOutput.find("  qxpack build ");
    EXPECT_NE(at, std::string::npos) << initOutput;
    std::string command = initOutput.substr(at + 9, initOutput.find('\n', at) - at - 9);
    return RunCommand({"sh", "-c", "cd '" + dir.path().string() + "' && '" + QX_QXPACK + "' " + command +
                                       " --stub stub.exe"});
  }
  RunResult Install(const std::string& box) {
    return RunQxpack({"simulate", "install", (dir / "Setup.exe").string(), "--root", (dir / box).string(), "--answer",
                      "Setup Complete=no", "--answer", "Add a desktop icon?=no", "--answer",
                      "Add Quick Launch toolbar button?=no"});
  }
  TempDir dir;
};

TEST_F(QxpackInit, ScriptForADirectoryLintsBuildsAndInstalls) {
  const fs::path app = dir / "dist";
  Put(app / "Tool.exe", "MZ tool");
  Put(app / "helper.EXE", "MZ helper");
  Put(app / "x.dll", "MZ library");
  Put(app / "License.txt", "Use it.\r\n");
  Put(app / "doc/readme.txt", "Read me.");
  Put(app / ".git/config", "not packed");
  Put(app / ".DS_Store", "not packed");

  RunResult init = RunQxpack({"init", app.string(), "--app", "My Tool", "--by", "Tool Ltd", "--version", "3.1",
                              "--register-dlls", "-o", (dir / "setup.inf").string()});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  const std::string text = Slurp(dir / "setup.inf");
  EXPECT_NE(text.find("\r\n"), std::string::npos) << "lines end in CR LF";
  authoring::ScriptText script = authoring::ParseScript(text);
  const std::pair<const char*, const char*> expected[] = {
      {"DefDir", "My Tool"}, {"AppName", "My Tool"}, {"AppBy", "Tool Ltd"}, {"CompReg", "Tool Ltd"},
      {"VerNum", "3.1"},     {"FileNum", "4"},       {"AppFile", "Tool.exe"}, {"dlla", "x.dll"},
      {"Desk", ""},          {"QLaunch", ""},
  };
  for (auto [key, value] : expected) EXPECT_EQ(script.Value("Install", key), value) << key;
  EXPECT_EQ(script.Value("Links", "linka"), "Tool.exe");
  EXPECT_EQ(script.Value("Links", "linkfilea"), "Tool.LNK");
  EXPECT_EQ(script.Value("Links", "linkb"), "helper.EXE");
  EXPECT_EQ(script.Value("Links", "linkfileb"), "helper.LNK");
  EXPECT_NE(text.find(";Desk=1"), std::string::npos);

  RunResult lint = RunQxpack({"lint", (dir / "setup.inf").string(), "--files", "4", "--strict"});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  RunResult build = RunPrintedBuild(init.out);
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_EQ(RunQxpack({"verify", "--strict", (dir / "Setup.exe").string()}).exitCode, 0);

  RunResult install = Install("box");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  EXPECT_NE(install.out.find("run: regsvr32 /s \"C:\\Program Files\\My Tool\\x.dll\" (hidden)"), std::string::npos)
      << install.out;
  const fs::path installed = dir / "box/drive_c/Program Files/My Tool";
  EXPECT_EQ(Slurp(installed / "doc/readme.txt"), "Read me.");
  EXPECT_EQ(Slurp(installed / "License.txt"), "Use it.\r\n");
  EXPECT_FALSE(fs::exists(installed / ".git")) << "hidden names are left out";
  const fs::path group = dir / "box/drive_c/users/user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/My Tool";
  EXPECT_TRUE(fs::exists(group / "Tool.LNK"));
  EXPECT_TRUE(fs::exists(group / "helper.LNK"));
}

TEST_F(QxpackInit, WithoutOptionsTheOptionalKeysStayComments) {
  const fs::path app = dir / "Hello";
  Put(app / "hello.exe", "MZ hello");
  Put(app / "hellox.dll", "MZ library");
  Put(dir / "License.txt", "Use it.\r\n");
  RunResult init = RunCommand({"sh", "-c", "cd '" + dir.path().string() + "' && '" + QX_QXPACK + "' init Hello"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_NE(init.out.find("no License.txt at the top of Hello"), std::string::npos) << init.out;
  const std::string text = Slurp(dir / "setup.inf");
  authoring::ScriptText script = authoring::ParseScript(text);
  EXPECT_EQ(script.Value("Install", "AppName"), "Hello");
  EXPECT_EQ(script.Value("Install", "VerNum"), "1.0");
  EXPECT_EQ(script.Value("Install", "AppBy"), "");
  EXPECT_EQ(script.Value("Install", "dlla"), "");
  EXPECT_NE(text.find(";dlla=hellox.dll"), std::string::npos);
  EXPECT_NE(text.find(";AppBy="), std::string::npos);
  EXPECT_EQ(script.Value("Links", "linkfilea"), "Hello.LNK") << "one program takes the application's name";

  EXPECT_EQ(RunQxpack({"lint", (dir / "setup.inf").string(), "--files", "2", "--strict"}).exitCode, 0);
  ASSERT_EQ(RunPrintedBuild(init.out).exitCode, 0);
  RunResult install = Install("box");
  EXPECT_EQ(install.exitCode, 0) << install.err;
  EXPECT_EQ(install.out.find("regsvr32"), std::string::npos) << install.out;
}

TEST_F(QxpackInit, Refusals) {
  Put(dir / "app/a.exe", "MZ");
  Put(dir / "own/Uninstal.inf", "x");
  Put(dir / "long" / (std::string(240, 'n') + ".txt"), "");
  Put(dir / "existing.inf", "keep me");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
  };
  const std::string app = (dir / "app").string(), out = (dir / "new.inf").string();
  const Case cases[] = {
      {{app, "-o", (dir / "existing.inf").string()}, 1, "exists already; give --force"},
      {{app, "--app", "A/B", "-o", out}, 2, "cannot hold"},
      {{app, "--by", "\"Quoted\"", "-o", out}, 2, "is quoted"},
      {{(dir / "app/a.exe").string(), "-o", out}, 2, "not a directory"},
      {{(dir / "own").string(), "-o", out}, 1, "the installer writes its own Uninstal.inf"},
      {{(dir / "long").string(), "-o", out}, 1, "would not build"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = {"init"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    RunResult run = RunQxpack(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(Slurp(dir / "existing.inf"), "keep me");
}

}  // namespace
