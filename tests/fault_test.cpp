// System faults injected through the host layer into an installation and an
// uninstallation of the sample product: no crash, the user is told where
// the program tells, nothing else on the drive or in the registry is
// touched, and what was logged can still be removed.
#include <gtest/gtest.h>

#include <set>

#include "platform/host/sandbox.h"
#include "support/sample_setup.h"
#include "support/sandbox_test.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kSampleScript;
using testing_support::SampleFiles;
using testing_support::SetupWith;
using testing_support::ToBytes;

constexpr char kUninstaller[] = "C:\\windows\\Qxunins3.exe";
constexpr char kCommand[] = "C:\\windows\\Qxunins3.exe C:\\Program Files\\Tool\\Uninstal.inf";
constexpr char kDesktopOffer[] = "Setup: Add a desktop icon?";
constexpr char kQuickLaunchOffer[] = "Setup: Add Quick Launch toolbar button?";
constexpr char kClosing[] =
    "Setup Complete: Tool Setup is complete. If you need help getting started,\nclick the Tool Help menu item on your "
    "Start Menu.\n\nRun Tool?";
constexpr char kConfirm[] = "Uninstall: Are you sure you want to completely\nremove Tool from your computer?";
constexpr char kReport[] = "Uninstall: Tool has been uninstalled.";
constexpr char kReportLeftovers[] = "Uninstall: Tool has been uninstalled.\r\nSome files could not be removed.";
constexpr char kSetupError[] = "Setup Error!: Setup Error!";

std::string CannotWrite(const std::string& path) { return "File Error: Unable to write the file\n" + path; }

// The calls of the operation on the subject from the first-th on fail (up
// to a number no run of the sample reaches).
std::vector<std::string> FailingFrom(unsigned first, const std::string& operation, const std::string& subject) {
  std::vector<std::string> rules;
  for (unsigned n = first; n < 100; ++n) rules.push_back(operation + "#" + std::to_string(n) + ":" + subject);
  return rules;
}

// How the product is removed after the faulty run.
enum class Then {
  Uninstall,               // through the registered command
  UninstallByLog,          // the command was not registered: the uninstaller on the log in place
  ReinstallThenUninstall,  // the installation stopped or its log is missing: install again first
};

struct Case {
  const char* name;
  std::vector<std::string> installFaults;
  std::vector<std::string> uninstallFaults;
  std::vector<std::string> messages;  // of the run with the faults
  Then then;
  std::set<std::string> leftovers;    // drive paths still there at the end
  std::set<std::string> leftoverKeys;
};

class FaultTest : public testing_support::SandboxTest {
 protected:
  // The drive without the uninstaller and the setup file, which stay.
  std::set<std::string> Tree() {
    std::set<std::string> paths = SandboxTest::Tree();
    paths.erase("windows/Qxunins3.exe");
    paths.erase("users/user/Downloads/setup.exe");
    paths.erase("users/user/Downloads");
    return paths;
  }
  std::set<std::string> Keys() {
    auto keys = Box().registry.KeyPaths();
    return {keys.begin(), keys.end()};
  }
  void SetFaults(const std::vector<std::string>& rules) {
    Box().faults.clear();
    for (const std::string& rule : rules) Box().faults.push_back(host::Sandbox::ParseFault(rule));
  }
  int Install() {
    Box().messages.clear();
    return RunSetup(SetupWith(kSampleScript, SampleFiles()));
  }
  int Uninstall(const std::string& command = kCommand) {
    Box().messages.clear();
    return Run(kUninstaller, command);
  }
};

TEST_F(FaultTest, EachFaultIsToldAndLeavesNothingThatCannotBeRemoved) {
  const std::vector<std::string> installed = {kDesktopOffer, kQuickLaunchOffer, kClosing};
  const std::set<std::string> toolExe = {"Program Files/Tool", "Program Files/Tool/Tool.exe"};
  const Case cases[] = {
      {"a full disk while writing a program file", {"WriteFile:*\\Tool.exe"}, {},
       {CannotWrite("C:\\Program Files\\Tool\\Tool.exe"), kSetupError}, Then::ReinstallThenUninstall, {}, {}},
      {"a program file in use", {"CreateFileA:*\\x.dll"}, {},
       {CannotWrite("C:\\Program Files\\Tool\\x.dll"), kSetupError}, Then::ReinstallThenUninstall, {}, {}},
      {"a subdirectory that cannot be created", {"CreateDirectoryA:*\\sub"}, {},
       {CannotWrite("C:\\Program Files\\Tool\\sub\\readme.txt"), kSetupError}, Then::ReinstallThenUninstall, {}, {}},
      {"every flush of the log fails",
       FailingFrom(2, "WriteFile", "*\\temp\\Uninstal.inf"),  // the first writes the script record
       {}, {CannotWrite("C:\\windows\\temp\\Uninstal.inf"), kSetupError}, Then::ReinstallThenUninstall, {}, {}},
      {"one flush of the log fails, a later one writes it whole", {"WriteFile#2:*\\temp\\Uninstal.inf"}, {},
       installed, Then::Uninstall, {}, {}},
      {"the log cannot be moved into place", {"CopyFileA:*\\Tool\\Uninstal.inf", "MoveFileExA:*\\Tool\\Uninstal.inf"},
       {}, {kDesktopOffer, kQuickLaunchOffer, kClosing, CannotWrite("C:\\Program Files\\Tool\\Uninstal.inf")},
       Then::ReinstallThenUninstall, {}, {}},
      {"the uninstall command cannot be registered", {"RegSetValueExA:*\\UninstallString"}, {}, installed,
       Then::UninstallByLog, {}, {}},
      {"no registry key can be created", {"RegCreateKeyExA"}, {}, installed, Then::UninstallByLog, {}, {}},
      {"the Programs folder cannot be found", {"SHGetSpecialFolderPathA:2"}, {}, installed, Then::Uninstall, {}, {}},
      {"the desktop cannot be found", {"SHGetSpecialFolderPathA:16"}, {}, {kQuickLaunchOffer, kClosing},
       Then::Uninstall, {}, {}},
      {"a shortcut cannot be saved", {"CreateShortcut:*\\Tool.LNK"}, {}, installed, Then::Uninstall, {}, {}},
      {"regsvr32 cannot be started", {"WinExec:regsvr32*"}, {}, installed, Then::Uninstall, {}, {}},
      {"a program file in use at uninstall", {}, {"DeleteFileA:*\\Tool.exe"}, {kConfirm, kReportLeftovers},
       Then::Uninstall, toolExe, {}},
      {"a subdirectory that cannot be removed", {}, {"RemoveDirectoryA:*\\Tool\\sub"}, {kConfirm, kReportLeftovers},
       Then::Uninstall, {"Program Files/Tool", "Program Files/Tool/sub"}, {}},
      {"the desktop cannot be found at uninstall", {}, {"SHGetSpecialFolderPathA:16"}, {kConfirm, kReportLeftovers},
       Then::Uninstall, {"users/user/Desktop/Tool.LNK"}, {}},
      {"regsvr32 -u cannot be started", {}, {"CreateProcessA"}, {kConfirm, kReport}, Then::Uninstall, {}, {}},
      {"regsvr32 -u does not end in time", {}, {"WaitForSingleObject"}, {kConfirm, kReport}, Then::Uninstall, {}, {}},
      {"the uninstall entry cannot be deleted", {}, {"RegDeleteKeyA:*\\Uninstall\\Tool"}, {kConfirm, kReport},
       Then::Uninstall, {}, {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Box().answers = {{"Add a desktop icon?", true}, {"Add Quick Launch toolbar button?", true},
                     {"Setup Complete", false}, {"Uninstall", true}};
    // Things of others that no fault may touch, and a Quick Launch folder.
    PutFile("C:\\Program Files\\Other\\keep.txt", ToBytes("keep"));
    PutFile("C:\\windows\\system.ini", ToBytes("[boot]"));
    PutFile("C:\\users\\user\\Desktop\\thesis.doc", ToBytes("mine"));
    fs::create_directories(HostPath("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch"));
    Box().registry.CreateKey("HKEY_LOCAL_MACHINE\\Software\\Other\\App");
    Box().SaveRegistry();
    const std::set<std::string> tree = Tree();
    const std::set<std::string> keys = Keys();

    SetFaults(c.installFaults);
    EXPECT_EQ(Install(), 0);
    if (c.uninstallFaults.empty()) {
      EXPECT_EQ(Texts(), c.messages);
    }
    SetFaults({});
    if (c.then == Then::ReinstallThenUninstall) {
      EXPECT_EQ(Install(), 0);
      EXPECT_EQ(Texts(), installed);
    }
    SetFaults(c.uninstallFaults);
    if (c.then == Then::UninstallByLog) {
      EXPECT_EQ(Uninstall(std::string(kUninstaller) + " C:\\Program Files\\Tool\\Uninstal.inf"), 0);
    } else {
      EXPECT_EQ(Uninstall(), 0);
    }
    const std::vector<std::string> cleanRemoval = {kConfirm, kReport};
    EXPECT_EQ(Texts(), c.uninstallFaults.empty() ? cleanRemoval : c.messages);

    std::set<std::string> expectedTree = tree;
    expectedTree.insert(c.leftovers.begin(), c.leftovers.end());
    EXPECT_EQ(Tree(), expectedTree);
    std::set<std::string> expectedKeys = keys;
    expectedKeys.insert(c.leftoverKeys.begin(), c.leftoverKeys.end());
    EXPECT_EQ(Keys(), expectedKeys);
    EXPECT_EQ(ReadText("C:\\windows\\system.ini"), "[boot]");
  }
}

TEST(FaultSpecs, ParseAndMatch) {
  host::Fault fault = host::Sandbox::ParseFault("writefile#3:*\\Tool.exe");
  EXPECT_EQ(fault.operation, "WriteFile");
  EXPECT_EQ(fault.nth, 3u);
  EXPECT_EQ(fault.pattern, "*\\Tool.exe");
  EXPECT_EQ(host::Sandbox::ParseFault("DeleteFileA").pattern, "*");
  for (const char* bad : {"Explode", "WriteFile#0", "WriteFile#x", "WriteFile:", ""}) {
    EXPECT_THROW(host::Sandbox::ParseFault(bad), std::invalid_argument) << bad;
  }
  const std::tuple<const char*, const char*, bool> matches[] = {
      {"*\\tool.exe", "C:\\Program Files\\Tool\\TOOL.EXE", true}, {"C:\\*\\x.dll", "C:\\a\\b\\x.dll", true},
      {"?:\\x", "C:\\x", true},  {"*.dll", "C:\\x.dll.bak", false}, {"a*b*c", "aXbYbZc", true},
      {"a*b", "ab", true},       {"", "", true},                    {"x", "", false},
  };
  for (const auto& [pattern, text, expected] : matches) {
    EXPECT_EQ(host::WildcardMatch(pattern, text), expected) << pattern << " / " << text;
  }
}

}  // namespace
