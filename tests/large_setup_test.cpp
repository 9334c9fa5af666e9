// Setups with more files than the log's letters: the families past the last
// letter, the bound of the log, a log of the earlier program, and a setup
// of thousands of files through qxpack simulate.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/platform.h"
#include "script/families.h"
#include "support/ini_text.h"
#include "support/qxpack_run.h"
#include "support/sample_setup.h"
#include "support/sandbox_test.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Entries;
using testing_support::FileSpec;
using testing_support::SectionEntries;
using testing_support::SetupWith;
using testing_support::ToBytes;

constexpr char kTemp[] = "C:\\windows\\temp\\";
constexpr char kUninstaller[] = "C:\\windows\\Qxunins3.exe";

std::string Key(const char* prefix, unsigned number) {
  FamilyKey key;
  key.Start(prefix);
  key.MoveTo(number);
  return key.text;
}

// "[Uninstall]" with the first count keys of the family, as a script holds them.
std::string UninstallSection(const char* prefix, unsigned count, const std::string& value) {
  std::string text = "[Uninstall]\r\n";
  for (unsigned i = 1; i <= count; ++i) text += Key(prefix, i) + "=" + value + "\r\n";
  return text;
}

using LargeSetupTest = testing_support::SandboxTest;

// Case-insensitive lookups keep a directory's listing: entries the program
// creates or removes, and entries placed from outside, are all seen.
TEST_F(LargeSetupTest, LookupsSeeEveryChangeOfAListedDirectory) {
  Enter("C:\\x.exe");
  ASSERT_TRUE(sys::CreateDir("C:\\Dir"));
  sys::Close(sys::CreateWrite("C:\\dir\\Old.txt"));
  EXPECT_NE(sys::GetAttributes("C:\\DIR\\old.TXT"), sys::INVALID_ATTRIBUTES);
  for (int i = 0; i < 50; ++i) sys::Close(sys::CreateWrite(("C:\\DIR\\new" + std::to_string(i) + ".txt").c_str()));
  EXPECT_NE(sys::GetAttributes("C:\\dir\\NEW49.TXT"), sys::INVALID_ATTRIBUTES);
  EXPECT_TRUE(sys::RemoveFile("C:\\dir\\OLD.txt"));
  EXPECT_EQ(sys::GetAttributes("C:\\dir\\old.txt"), sys::INVALID_ATTRIBUTES);
  PutFile("C:\\Dir\\Outside.txt", ToBytes("x"));
  EXPECT_NE(sys::GetAttributes("C:\\DIR\\OUTSIDE.txt"), sys::INVALID_ATTRIBUTES);
  EXPECT_TRUE(sys::CopyFileOver("C:\\dir\\outside.TXT", "C:\\dir\\Copy.txt"));
  EXPECT_TRUE(sys::MoveFileReplace("C:\\dir\\COPY.txt", "C:\\dir\\Moved.txt"));
  EXPECT_EQ(sys::GetAttributes("C:\\dir\\copy.txt"), sys::INVALID_ATTRIBUTES);
  EXPECT_NE(sys::GetAttributes("C:\\dir\\MOVED.TXT"), sys::INVALID_ATTRIBUTES);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(HostPath("C:\\Dir"))) ++entries;
  EXPECT_EQ(entries, 52u) << "one entry per name, whatever its letter case";
}

// A payload that needs more keys of a family than the log holds is refused
// before anything is written; one that needs exactly as many is installed.
TEST_F(LargeSetupTest, PayloadsAtAndPastTheBoundOfTheLog) {
  const std::string head = "[Install]\r\nAppName=Tool\r\nDefDir=Tool\r\n";
  const std::string link = "Desk=1\r\nQLaunch=1\r\n[Links]\r\nlinka=a.txt\r\nlinkfilea=A.LNK\r\n";
  const std::string tenFiles = UninstallSection("file", 10, "C:\\old.txt");
  const std::string dires = UninstallSection("dire", FAMILY_KEYS - 2, "old");
  struct Case {
    const char* name;
    std::string script;
    std::vector<FileSpec> files;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"files and the licence and log fill the log", head + "FileNum=99997\r\n", {}, false},
      {"one file more", head + "FileNum=99998\r\n", {}, true},
      {"a link with both offers fills it", head + "FileNum=99994\r\n" + link, {}, false},
      {"a link with both offers and one file more", head + "FileNum=99995\r\n" + link, {}, true},
      {"entries the script holds count", head + "FileNum=99987\r\n" + tenFiles, {}, false},
      {"entries the script holds and one file more", head + "FileNum=99988\r\n" + tenFiles, {}, true},
      {"directory levels fill the dire family", head + "FileNum=1\r\n" + dires, {{"a\\b\\c.txt", ToBytes("c")}}, false},
      {"one directory level more", head + "FileNum=1\r\n" + dires, {{"a/b\\c\\d.txt", ToBytes("d")}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Box().answers["Add a desktop icon?"] = true;
    Box().answers["Add Quick Launch toolbar button?"] = true;
    Box().answers["Setup Complete"] = false;
    EXPECT_EQ(RunSetup(SetupWith(c.script, c.files)), 0);
    if (c.refused) {
      EXPECT_EQ(Texts(), std::vector<std::string>{"Setup: File Error!"});
      EXPECT_EQ(Box().messages[0].style, sys::BOX_ICON_ERROR);
      EXPECT_TRUE(Box().JournalWith("PropertySheetA").empty()) << "refused before the wizard";
      for (const std::string& line : Box().JournalWith("CreateFileA")) {
        EXPECT_EQ(line.rfind(std::string("CreateFileA \"") + kTemp, 0), 0u) << line;
      }
      EXPECT_FALSE(Exists(std::string(kTemp) + "Uninstal.inf"));
      EXPECT_FALSE(Exists(std::string(kTemp) + "License.txt"));
      EXPECT_FALSE(Exists("C:\\Program Files\\Tool"));
    } else if (c.files.empty()) {
      // Past the check, the payload lacks the records it declares.
      EXPECT_EQ(Texts(), std::vector<std::string>{"Setup Error!: Setup Error!"});
    } else {
      Entries log = SectionEntries(*ReadText("C:\\Program Files\\Tool\\Uninstal.inf"), "Uninstall");
      auto value = [&log](const std::string& key) {
        for (const auto& [k, v] : log) {
          if (k == key) return v;
        }
        return std::string();
      };
      EXPECT_EQ(value(Key("dire", FAMILY_KEYS - 1)), "a\\b");
      EXPECT_EQ(value(Key("dire", FAMILY_KEYS)), "a");
      EXPECT_EQ(ReadText("C:\\Program Files\\Tool\\a\\b\\c.txt"), "c");
    }
  }
}

// Payload scripts with malformed section lines: whatever the installation
// logs reads back, and the uninstaller removes all of it.
TEST_F(LargeSetupTest, MalformedScriptsInstallAndUninstallWhole) {
  const std::string install = "[Install]\rAppName=Tool\rDefDir=Tool\rFileNum=2\r";
  const std::vector<std::pair<const char*, std::string>> scripts = {
      {"ends in an unclosed Uninstall header and a lone CR", install + "[Links]\r\nlinka=a.txt\r\nlinkfilea=A.LNK\r\n[Uninstall\r"},
      {"ends in an Uninstall header without line end", install + "[Uninstall]"},
      {"an unclosed header in the middle", install + "[Uninstall\r\n[Links]\nlinka=a.txt\nlinkfilea=A.LNK\n"},
      {"brackets inside names", "[[Install]\r\n" + install + "[Unin]stall]\r\nfilea=C:\\x\r\n[Uninstall] ; log\r\n"},
      {"the fuzzer's input before the install section",
       std::string("[[I2\r\nI2\r[\xc9" "2\r\r\n[Uninstall\r") + install},
  };
  PutFile(kUninstaller, testing_support::MinimalStub());
  for (const auto& [name, script] : scripts) {
    SCOPED_TRACE(name);
    std::set<std::string> before = Tree();
    Box().answers["Setup Complete"] = false;
    Box().messages.clear();
    EXPECT_EQ(RunSetup(SetupWith(script, {{"a.txt", ToBytes("a")}, {"sub\\b.txt", ToBytes("b")}})), 0);
    ASSERT_TRUE(Exists("C:\\Program Files\\Tool\\sub\\b.txt"));
    Box().answers["Are you sure you want to completely\nremove Tool from your computer?"] = true;
    Box().messages.clear();
    EXPECT_EQ(Run(kUninstaller, std::string(kUninstaller) + " C:\\Program Files\\Tool\\Uninstal.inf"), 0);
    EXPECT_EQ(Texts().back(), "Uninstall: Tool has been uninstalled.");
    std::set<std::string> after = Tree();
    for (auto* tree : {&before, &after}) {
      tree->erase("users/user/Downloads/setup.exe");
      tree->erase("users/user/Downloads");
    }
    EXPECT_EQ(after, before);
  }
}

// A log written by the program whose families ended at the letter 0xFF,
// with 150 file entries, is removed whole by today's uninstaller.
TEST_F(LargeSetupTest, ALogOfTheEarlierProgramIsUninstalledWhole) {
  std::ifstream in(fs::path(QX_TEST_DATA) / "log_150_entries.inf", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  const std::string dir = "C:\\Program Files\\Old Tool";
  fs::create_directories(HostPath("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch"));
  PutFile(kUninstaller, testing_support::MinimalStub());
  const std::set<std::string> before = Tree();

  Entries entries = SectionEntries(log, "Uninstall");
  std::vector<std::string> files;
  for (const auto& [key, value] : entries) {
    if (key.rfind("file", 0) == 0) files.push_back(value);
    if (key.rfind("dire", 0) == 0) fs::create_directories(HostPath(dir + "\\" + value));
    if (key == "linkdir") fs::create_directories(HostPath(value));
  }
  ASSERT_EQ(files.size(), 150u);
  for (const std::string& file : files) PutFile(file, ToBytes("x"));
  PutFile(dir + "\\Uninstal.inf", ToBytes(log));

  Box().answers["Are you sure you want to completely\nremove Old Tool from your computer?"] = true;
  EXPECT_EQ(Run(kUninstaller, std::string(kUninstaller) + " " + dir + "\\Uninstal.inf"), 0);
  EXPECT_EQ(Texts().back(), "Uninstall: Old Tool has been uninstalled.");
  EXPECT_EQ(Tree(), before);
  for (const std::string& file : files) {
    EXPECT_EQ(Box().JournalWith("DeleteFileA " + host::Quote(file) + " -> 1").size(), 1u) << file;
  }
  ASSERT_EQ(Box().commands.size(), 2u);
  EXPECT_EQ(Box().commands[1].commandLine, "regsvr32 /s -u \"" + dir + "\\sub\\two.dll\"");
}

// Five thousand files, a fifth of them in subdirectories, installed and
// uninstalled completely by qxpack simulate.
TEST(LargeSetup, FiveThousandFilesThroughSimulate) {
  constexpr unsigned kFiles = 5000;
  testing_support::TempDir temp;
  std::vector<FileSpec> files;
  for (unsigned i = 1; i <= kFiles; ++i) {
    std::string name = "f" + std::to_string(i) + ".txt";
    if (i % 5 == 0) name = "sub\\" + name;
    if (i % 10 == 0) name = "sub\\deep\\" + name.substr(4);
    files.push_back({name, ToBytes("file " + std::to_string(i))});
  }
  std::string script = "[Install]\r\nAppName=Large\r\nDefDir=Large\r\nFileNum=" + std::to_string(kFiles) +
                       "\r\n[Links]\r\nlinka=f1.txt\r\nlinkfilea=Large.LNK\r\n";
  Bytes setup = SetupWith(script, files);
  std::ofstream(temp / "Large Setup.exe", std::ios::binary)
      .write(reinterpret_cast<const char*>(setup.data()), static_cast<std::streamsize>(setup.size()));
  const std::string box = (temp / "box").string();

  auto install = testing_support::RunQxpack({"simulate", "install", (temp / "Large Setup.exe").string(), "--root",
                                             box, "--answer", "Setup Complete=no"});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  const fs::path dir = temp / "box" / "drive_c" / "Program Files" / "Large";
  std::ifstream in(dir / "Uninstal.inf", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  Entries log = SectionEntries(text.str(), "Uninstall");
  unsigned fileEntries = 0, direEntries = 0;
  for (const auto& [key, value] : log) {
    fileEntries += FamilyKeyNumber(key.c_str(), static_cast<unsigned>(key.size()), "file") != 0;
    direEntries += FamilyKeyNumber(key.c_str(), static_cast<unsigned>(key.size()), "dire") != 0;
  }
  EXPECT_EQ(fileEntries, kFiles + 3) << "every file, the licence, the log and the shortcut";
  EXPECT_EQ(direEntries, kFiles / 5 + kFiles / 10);
  EXPECT_TRUE(fs::exists(dir / "sub" / "deep" / "f5000.txt"));

  auto uninstall = testing_support::RunQxpack({"simulate", "uninstall", "--root", box, "--answer", "Uninstall=yes"});
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.out << uninstall.err;
  EXPECT_NE(uninstall.out.find("Large has been uninstalled.\""), std::string::npos) << uninstall.out;
  EXPECT_EQ(uninstall.out.find("Some files could not be removed"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_FALSE(fs::exists(temp / "box" / "drive_c" / "users" / "user" / "AppData" / "Roaming" / "Microsoft" /
                          "Windows" / "Start Menu" / "Programs" / "Large"));
}

}  // namespace
