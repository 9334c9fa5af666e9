#include <gtest/gtest.h>

#include <algorithm>

#include "support/ini_text.h"
#include "support/sample_setup.h"
#include "support/sandbox_test.h"

namespace {

using testing_support::kSampleScript;
using testing_support::SampleFiles;
using testing_support::SetupWith;

constexpr char kRunOnce[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

class RegistrationTest : public testing_support::SandboxTest {
 protected:
  void Install(const std::string& script) {
    Box().answers["Add a desktop icon?"] = false;
    Box().answers["Add Quick Launch toolbar button?"] = false;
    Box().answers["Setup Complete"] = false;
    ASSERT_EQ(RunSetup(SetupWith(script, SampleFiles())), 0);
  }
};

// Values are REG_SZ whose data is the text with its terminating zero.
TEST_F(RegistrationTest, UninstallEntryByteForByte) {
  Box().windowsDir = "C:\\WINDOWS";
  std::filesystem::create_directories(HostPath("C:\\WINDOWS"));
  Install(kSampleScript);
  EXPECT_EQ(Box().JournalWith("RegSetValueExA \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
            (std::vector<std::string>{
                "RegSetValueExA \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool\" \"DisplayName\" "
                "REG_SZ 11 \"Tool - 2.1\" -> 1",
                "RegSetValueExA \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool\" "
                "\"UninstallString\" REG_SZ 59 \"C:\\WINDOWS\\Qxunins3.exe C:\\Program "
                "Files\\Tool\\Uninstal.inf\" -> 1"}));
}

TEST_F(RegistrationTest, MissingVersionLeavesTheSeparator) {
  std::string script = kSampleScript;
  script.erase(script.find("VerNum=2.1\r\n"), 12);
  Install(script);
  EXPECT_EQ(Box().registry.GetText(
                "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool", "DisplayName"),
            "Tool - ");
}

// The group conversion: "GrpConv" always, "Wrapper" only beside a "Setup"
// subkey, nothing at all (and no runonce) without the RunOnce key.
TEST_F(RegistrationTest, RunOnceValues) {
  struct Case {
    const char* name;
    bool setupSubkey;
    bool runOnceKey;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"plain", false, true, {"GrpConv"}},
      {"with Setup", true, true, {"Wrapper", "GrpConv"}},
      {"missing", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.setupSubkey) Box().registry.CreateKey(std::string(kRunOnce) + "\\Setup");
    if (!c.runOnceKey) Box().registry.DeleteKey(kRunOnce);
    Box().SaveRegistry();
    Install(kSampleScript);
    EXPECT_EQ(Box().registry.ValueNames(kRunOnce), c.values);
    EXPECT_EQ(Box().registry.KeyExists(kRunOnce), c.runOnceKey) << "RunOnce is never created";
    if (c.runOnceKey) {
      EXPECT_EQ(Box().registry.GetText(kRunOnce, "GrpConv"), "grpconv -o");
      EXPECT_EQ(Box().JournalWith("RegSetValueExA \"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\" "
                                  "\"GrpConv\""),
                std::vector<std::string>{"RegSetValueExA \"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\" "
                                         "\"GrpConv\" REG_SZ 11 \"grpconv -o\" -> 1"});
      EXPECT_TRUE(Box().registry.ValueNames(std::string(kRunOnce) + "\\Setup").empty());
    }
    bool started = false;
    for (const auto& command : Box().commands) started |= command.commandLine == "runonce -r";
    EXPECT_EQ(started, c.runOnceKey);
  }
}

TEST_F(RegistrationTest, WrapperIsStoredWithItsTerminator) {
  Box().registry.CreateKey(std::string(kRunOnce) + "\\Setup");
  Box().SaveRegistry();
  Install(kSampleScript);
  EXPECT_EQ(Box().JournalWith("RegSetValueExA \"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\" \"Wrapper\""),
            std::vector<std::string>{"RegSetValueExA \"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\" "
                                     "\"Wrapper\" REG_SZ 8 \"runonce\" -> 1"});
}

// Each DLL is logged under its own letter; the walk stops at an empty value.
TEST_F(RegistrationTest, DllWalkStopsAtTheFirstEmptyValue) {
  std::string script = kSampleScript;
  script.replace(script.find("dlla=x.dll\r\n"), 12, "dlla=x.dll\r\ndllb=\r\ndllc=y.dll\r\n");
  Install(script);
  std::vector<std::string> regsvr;
  for (const auto& command : Box().commands) {
    if (command.commandLine.rfind("regsvr32", 0) == 0) regsvr.push_back(command.commandLine);
  }
  EXPECT_EQ(regsvr, std::vector<std::string>{"regsvr32 /s \"C:\\Program Files\\Tool\\x.dll\""});
}

// Each DLL is registered, logged and unregistered where its file was
// written, silently; the uninstaller waits for each unregistration to end
// before the file removals begin.
TEST_F(RegistrationTest, DllsAreRegisteredWhereWrittenAndUnregisteredBeforeTheirRemoval) {
  const std::pair<const char*, std::string> cases[] = {{"1", "C:\\Program Files\\Tool\\x.dll"},
                                                       {"8", "C:\\windows\\x.dll"}};
  for (const auto& [mode, path] : cases) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    std::string script = kSampleScript;
    script.replace(script.find("fileb=1"), 7, std::string("fileb=") + mode);  // x.dll is the second record
    Install(script);
    const std::string log = *ReadText("C:\\Program Files\\Tool\\Uninstal.inf");
    EXPECT_EQ(testing_support::SectionEntries(log, "Uninstall")[5], (std::pair<std::string, std::string>{"dlla", path}));
    EXPECT_EQ(Box().commands.front().commandLine, "regsvr32 /s \"" + path + "\"");

    Box().journal.clear();
    Box().answers["Uninstall"] = true;
    EXPECT_EQ(Run("C:\\windows\\Qxunins3.exe", "C:\\windows\\Qxunins3.exe C:\\Program Files\\Tool\\Uninstal.inf"), 0);
    const std::string command = host::Quote("regsvr32 /s -u \"" + path + "\"");
    auto at = [&](const std::string& line) {
      return std::find(Box().journal.begin(), Box().journal.end(), line) - Box().journal.begin();
    };
    auto started = at("CreateProcessA " + command + " 0 -> 1");
    auto ended = at("WaitForSingleObject " + command + " 30000 -> ended");
    auto deleted = at("DeleteFileA " + host::Quote(path) + " -> 1");
    EXPECT_LT(started, ended);
    EXPECT_LT(ended, deleted);
    EXPECT_LT(deleted, static_cast<long>(Box().journal.size()));
    EXPECT_LT(ended, at("DeleteFileA \"C:\\Program Files\\Tool\\Tool.exe\" -> 1")) << "before every file removal";
  }
}

// Uninstalling leaves the registry's keys as they were before the
// installation: the removal of the settings keys creates no company key,
// and without a company it looks for none.
TEST_F(RegistrationTest, UninstallLeavesTheKeysAsTheyWere) {
  for (const char* company : {"ToolSoft", ""}) {
    SCOPED_TRACE(company);
    TearDown();
    SetUp();
    const std::vector<std::string> before = Box().registry.KeyPaths();
    std::string script = kSampleScript;
    script.replace(script.find("CompReg=ToolSoft"), 16, std::string("CompReg=") + company);
    Install(script);
    Box().answers["Uninstall"] = true;
    EXPECT_EQ(Run("C:\\windows\\Qxunins3.exe", "C:\\windows\\Qxunins3.exe C:\\Program Files\\Tool\\Uninstal.inf"), 0);
    EXPECT_EQ(Box().registry.KeyPaths(), before);
    EXPECT_TRUE(Box().JournalWith("RegCreateKeyExA \"Software\\Tool").empty());
    EXPECT_TRUE(Box().JournalWith("RegOpenKeyExA \"Software\\\\Tool").empty());
  }
}

}  // namespace
