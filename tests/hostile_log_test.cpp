// The uninstaller on logs that lie: it never crashes, touches nothing but
// what an installation could have put there, never removes a directory that
// is not its installation directory or below it, and says when something
// logged stayed.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "support/sandbox_test.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ToBytes;

constexpr char kUninstaller[] = "C:\\windows\\Qxunins3.exe";
// Kept apart from the directory it names, so that what stays there is only what the log names.
constexpr char kLog[] = "C:\\users\\user\\Temp\\hostile.inf";
constexpr char kConfirm[] = "Uninstall: Are you sure you want to completely\nremove Tool from your computer?";
constexpr char kConfirmNoName[] = "Uninstall: Are you sure you want to completely\nremove  from your computer?";
constexpr char kError[] = "Uninstall: Uninstall error!  Unable to uninstall!";
constexpr char kReport[] = "Uninstall: Tool has been uninstalled.";
constexpr char kReportLeftovers[] = "Uninstall: Tool has been uninstalled.\r\nSome files could not be removed.";

// Files and empty directories of others, in every place a log could aim at.
const char* const kBystanders[] = {
    "important.txt",         "windows/system.ini",          "users/user/Desktop/thesis.doc",
    "Program Files/Other/keep.txt", "users/user/Documents/letter.doc", "Empty",
    "windows/EmptySub",      "Program Files/EmptyApp",      "users/user/Desktop/EmptyFolder",
};

std::string Log(const std::string& uninstall, const std::string& install = "AppName=Tool\r\nCompReg=ToolSoft\r\n",
                const std::string& links = "") {
  return "[Install]\r\n" + install + "[Links]\r\n" + links + "[Uninstall]\r\n" + uninstall;
}

const std::string kDir = "dir=C:\\Program Files\\Tool\r\n";

struct Case {
  std::string name;
  Bytes log;
  std::vector<std::string> messages;  // exact, or only their beginnings when prefixes is set
  std::vector<std::string> ours;      // files (and directories, ending in "/") below C:\Program Files\Tool
  std::set<std::string> gone;         // drive paths the run removes
  bool prefixes = false;
};

using HostileLogTest = testing_support::SandboxTest;

std::vector<Case> Cases() {
  const std::string long254(254, 'v');
  std::string everyKey254;
  for (const char* key : {"dir", "filea", "fileb", "direa", "dlla", "linkdir"}) {
    everyKey254 += std::string(key) + "=C:\\" + std::string(251, 'v') + "\r\n";
  }
  everyKey254 += "direb=" + long254 + "\r\n";
  std::string everyLetter;
  std::vector<std::string> lettered;
  std::set<std::string> letteredGone = {"Program Files/Tool"};
  for (int letter = 'a'; letter <= 0xFF; ++letter) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02x.txt", letter);
    everyLetter += "file" + std::string(1, static_cast<char>(letter)) + "=C:\\Program Files\\Tool\\" + name + "\r\n";
    lettered.push_back(name);
    letteredGone.insert(std::string("Program Files/Tool/") + name);
  }
  std::mt19937 random(20240305);
  Bytes noise(64 * 1024);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());

  return {
      {"values of 254 characters in every key",
       ToBytes(Log(everyKey254, "AppName=" + long254 + "\r\nCompReg=" + long254 + "\r\n", "linkfilea=" + long254 + "\r\n")),
       {"Uninstall: Are you sure you want to completely\nremove vvv", "Uninstall: vvv"}, {}, {}, true},
      {"no dir", ToBytes(Log("filea=C:\\important.txt\r\n")), {kConfirm, kError}, {}, {}},
      {"dir of the drive's root", ToBytes(Log("dir=C:\\\r\nfilea=C:\\important.txt\r\ndirea=Empty\r\n")),
       {kConfirm, kError}, {}, {}},
      {"dir of the Windows directory", ToBytes(Log("dir=C:\\windows\r\nfilea=C:\\windows\\system.ini\r\n")),
       {kConfirm, kError}, {}, {}},
      {"dir above the user's folders",
       ToBytes(Log("dir=C:\\users\\user\r\nfilea=C:\\users\\user\\Desktop\\thesis.doc\r\n")), {kConfirm, kError}, {}, {}},
      {"dir of Program Files", ToBytes(Log("dir=C:\\Program Files\r\nfilea=C:\\Program Files\\Other\\keep.txt\r\n")),
       {kConfirm, kError}, {}, {}},
      {"dir of the documents",
       ToBytes(Log("dir=C:\\users\\user\\Documents\r\nfilea=C:\\users\\user\\Documents\\letter.doc\r\n")),
       {kConfirm, kError}, {}, {}},
      {"dir with ..", ToBytes(Log("dir=C:\\Program Files\\Tool\\..\r\nfilea=C:\\Program Files\\Other\\keep.txt\r\n")),
       {kConfirm, kError}, {}, {}},
      {"file entries outside the directory and naming directories",
       ToBytes(Log(kDir + "filea=C:\\important.txt\r\nfileb=C:\\users\\user\\Desktop\\thesis.doc\r\n"
                          "filec=C:\\Program Files\\Tool\\..\\Other\\keep.txt\r\nfiled=C:\\Program Files\\Tool/../Other/keep.txt\r\n"
                          "filee=C:\\Program Files\\Tool\\sub\r\nfilef=C:\\windows\r\nfileg=C:\\Program Files\\Tool\\a.txt\r\n"
                          "fileh=\\\\?\\C:\\important.txt\r\nfilei=C:\\Program Files\\ToolX\\keep.txt\r\n")),
       {kConfirm, kReportLeftovers}, {"a.txt", "sub/"}, {"Program Files/Tool/a.txt"}},
      {"dire entries that leave the directory",
       ToBytes(Log(kDir + "direa=..\\EmptyApp\r\ndireb=..\\..\\Empty\r\ndirec=sub\\..\\..\\EmptyApp\r\ndired=C:\\Empty\r\n"
                          "diree=.\r\ndiref=sub/../../EmptyApp\r\ndireg=sub\r\n")),
       {kConfirm, kReportLeftovers}, {"sub/"}, {"Program Files/Tool", "Program Files/Tool/sub"}},
      {"a program group that is no group", ToBytes(Log(kDir + "linkdir=C:\\users\\user\\Desktop\\EmptyFolder\r\n")),
       {kConfirm, kReportLeftovers}, {}, {}},
      {"shortcut names that leave their folders",
       ToBytes(Log(kDir + "filea=C:\\users\\user\\Desktop\\..\\Desktop\\thesis.doc\r\n", "AppName=Tool\r\n",
                   "linkfilea=..\\Desktop\\thesis.doc\r\n")),
       {kConfirm, kReportLeftovers}, {}, {}},
      {"DLLs outside the directory",
       ToBytes(Log(kDir + "dlla=C:\\users\\user\\Desktop\\evil.dll\r\ndllb=C:\\Program Files\\Tool\\..\\..\\evil.dll\r\n")),
       {kConfirm, kReport}, {}, {}},
      {"file entries at every letter to the last", ToBytes(Log(kDir + everyLetter)), {kConfirm, kReport}, lettered,
       letteredGone},
      {"a log that is not text", noise, {kConfirmNoName, kError}, {}, {}},
      {"one line of a megabyte", Bytes(1 << 20, 'A'), {kConfirmNoName, kError}, {}, {}},
  };
}

TEST_F(HostileLogTest, UninstallerActsOnlyWhereAnInstallationPutsThings) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (const char* path : kBystanders) {
      fs::path host = root_ / "drive_c" / path;
      if (host.has_extension()) {
        PutFile("C:\\" + std::string(path), ToBytes("theirs"));
      } else {
        fs::create_directories(host);
      }
    }
    for (const std::string& name : c.ours) {
      if (name.back() == '/') {
        fs::create_directories(root_ / "drive_c" / "Program Files" / "Tool" / name);
      } else {
        PutFile("C:\\Program Files\\Tool\\" + name, ToBytes("ours"));
      }
    }
    PutFile(kLog, c.log);
    PutFile(kUninstaller, testing_support::MinimalStub());
    const std::set<std::string> before = Tree();
    Box().answers["Uninstall"] = true;

    EXPECT_EQ(Run(kUninstaller, std::string(kUninstaller) + " " + kLog), 0);

    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), c.messages.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      if (c.prefixes) {
        EXPECT_EQ(texts[i].substr(0, c.messages[i].size()), c.messages[i]);
      } else {
        EXPECT_EQ(texts[i], c.messages[i]);
      }
    }
    EXPECT_TRUE(Box().JournalWith("CreateProcessA").empty()) << "no DLL outside an installation is unregistered";
    const std::set<std::string> after = Tree();
    for (const char* path : kBystanders) EXPECT_TRUE(after.count(path)) << path;
    for (const std::string& path : after) EXPECT_TRUE(before.count(path)) << "written: " << path;
    for (const std::string& path : c.gone) EXPECT_FALSE(after.count(path)) << path;
  }
}

}  // namespace
