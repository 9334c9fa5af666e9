#include <gtest/gtest.h>

#include <set>

#include "platform/platform.h"
#include "support/ini_text.h"
#include "support/sample_setup.h"
#include "support/sandbox_test.h"

namespace {

using testing_support::Bytes;
using testing_support::Entries;
using testing_support::FileSpec;
using testing_support::kSampleScript;
using testing_support::SampleFiles;
using testing_support::SectionEntries;
using testing_support::SetupWith;
using testing_support::ToBytes;

constexpr char kDir[] = "C:\\Program Files\\Tool";
constexpr char kPrograms[] = "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
constexpr char kDesktop[] = "C:\\users\\user\\Desktop";
constexpr char kQuickLaunch[] = "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch";
constexpr char kCloseQuestion[] =
    "Tool Setup is complete. If you need help getting started,\nclick the Tool Help menu item on your Start "
    "Menu.\n\nRun Tool?";

std::string In(const std::string& dir, const std::string& name) { return dir + "\\" + name; }

class InstallTest : public testing_support::SandboxTest {
 protected:
  void Answer(bool desktop, bool quickLaunch, bool run) {
    Box().answers["Add a desktop icon?"] = desktop;
    Box().answers["Add Quick Launch toolbar button?"] = quickLaunch;
    Box().answers["Setup Complete"] = run;
  }
  Entries Log() { return SectionEntries(ReadText(In(kDir, "Uninstal.inf")).value_or(""), "Uninstall"); }
  std::vector<std::string> Commands() {
    std::vector<std::string> lines;
    for (const auto& c : Box().commands) lines.push_back(c.commandLine + " /" + std::to_string(c.show));
    return lines;
  }
};

TEST_F(InstallTest, CompleteInstallationWithBothOffersAccepted) {
  Answer(true, true, true);
  EXPECT_EQ(RunSetup(SetupWith(kSampleScript, SampleFiles())), 0);

  const std::string group = In(kPrograms, "Tool");
  EXPECT_EQ(Log(), (Entries{
                       {"filea", In(kDir, "Tool.exe")},
                       {"fileb", In(kDir, "x.dll")},
                       {"filec", In(kDir, "Help.txt")},
                       {"direa", "sub"},
                       {"filed", In(kDir, "sub\\readme.txt")},
                       {"dlla", In(kDir, "x.dll")},
                       {"filee", In(kDir, "License.txt")},
                       {"filef", In(kDir, "Uninstal.inf")},
                       {"dir", kDir},
                       {"linkdir", group},
                       {"fileg", In(group, "Tool.LNK")},
                       {"fileh", In(kDesktop, "Tool.LNK")},
                       {"filei", In(kQuickLaunch, "Tool.LNK")},
                       {"filej", In(group, "Tool Help.LNK")},
                   }));
  // The payload's own sections are still there, unchanged.
  EXPECT_EQ(SectionEntries(*ReadText(In(kDir, "Uninstal.inf")), "Links").size(), 5u);

  EXPECT_EQ(ReadText(In(kDir, "Tool.exe")), "MZ tool program");
  EXPECT_EQ(ReadText(In(kDir, "sub\\readme.txt")), "Read me.");
  EXPECT_EQ(Attributes(In(kDir, "sub\\readme.txt")), sys::ATTR_ARCHIVE | sys::ATTR_READONLY);
  EXPECT_EQ(ReadText(In(kDir, "License.txt")), "You may use Tool.\r\n");
  EXPECT_FALSE(Exists("C:\\windows\\temp\\Uninstal.inf"));
  EXPECT_FALSE(Exists("C:\\windows\\temp\\License.txt"));
  // The uninstaller is the program without its payload.
  EXPECT_EQ(ReadText("C:\\windows\\Qxunins3.exe")->size(), 4096u);

  EXPECT_EQ(ReadText(In(group, "Tool.LNK")),
            "[Shortcut]\r\nTarget=C:\\Program Files\\Tool\\Tool.exe\r\nDescription=Tool\r\n");
  EXPECT_EQ(ReadText(In(group, "Tool Help.LNK")),
            "[Shortcut]\r\nTarget=C:\\Program Files\\Tool\\Help.txt\r\nDescription=Tool Help\r\n");
  EXPECT_TRUE(Exists(In(kDesktop, "Tool.LNK")));
  EXPECT_FALSE(Exists(kQuickLaunch)) << "the Quick Launch folder is never created";

  EXPECT_EQ(Texts(), (std::vector<std::string>{"Setup: Add a desktop icon?", "Setup: Add Quick Launch toolbar button?",
                                               std::string("Setup Complete: ") + kCloseQuestion}));
  EXPECT_TRUE(Box().messages[2].owned);
  EXPECT_EQ(Box().messages[2].style, sys::BOX_YESNO);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"regsvr32 /s \"C:\\Program Files\\Tool\\x.dll\" /0", "runonce -r /1",
                                                  "\"C:\\Program Files\\Tool\\Tool.exe\" /1"}));
  const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool";
  EXPECT_EQ(Box().registry.GetText(key, "DisplayName"), "Tool - 2.1");
  EXPECT_EQ(Box().registry.GetText(key, "UninstallString"),
            "C:\\windows\\Qxunins3.exe C:\\Program Files\\Tool\\Uninstal.inf");
}

TEST_F(InstallTest, DeclinedOffersTakeNoLetter) {
  Answer(false, false, false);
  EXPECT_EQ(RunSetup(SetupWith(kSampleScript, SampleFiles())), 0);
  const std::string group = In(kPrograms, "Tool");
  Entries log = Log();
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(log[10], (std::pair<std::string, std::string>{"fileg", In(group, "Tool.LNK")}));
  EXPECT_EQ(log[11], (std::pair<std::string, std::string>{"fileh", In(group, "Tool Help.LNK")}));
  EXPECT_FALSE(Exists(In(kDesktop, "Tool.LNK")));
  EXPECT_EQ(Commands().size(), 2u) << "No on the closing question starts nothing";
}

// What a copy mode does with a file that is already at the destination.
TEST_F(InstallTest, CopyModes) {
  struct Case {
    const char* mode;
    std::optional<bool> answer;  // to "File exists.  Overwrite?"
    bool replaced;
  };
  const Case cases[] = {{"1", {}, true},  {"2", true, true},  {"2", false, false}, {"3", {}, false},
                        {"0", {}, true},  {"4", {}, true},    {"x", {}, true},     {nullptr, {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + (c.mode ? c.mode : "missing"));
    TearDown();
    SetUp();
    Answer(false, false, false);
    PutFile(In(kDir, "a.txt"), ToBytes("old"));
    std::string script = "[Install]\r\nAppName=Tool\r\nDefDir=Tool\r\nFileNum=1\r\n";
    if (c.mode != nullptr) script += std::string("[Copymode]\r\nfilea=") + c.mode + "\r\n";
    if (c.answer) Box().answers["File exists.  Overwrite?"] = *c.answer;
    EXPECT_EQ(RunSetup(SetupWith(script, {{"a.txt", ToBytes("new")}})), 0);
    EXPECT_EQ(ReadText(In(kDir, "a.txt")), c.replaced ? "new" : "old");
    EXPECT_EQ(Log().front(), (std::pair<std::string, std::string>{"filea", In(kDir, "a.txt")}));
    if (c.answer) {
      ASSERT_FALSE(Box().messages.empty());
      EXPECT_EQ(Box().messages[0].caption, In(kDir, "a.txt"));
      EXPECT_EQ(Box().messages[0].style, sys::BOX_ICON_WARNING | sys::BOX_YESNO);
    }
  }
}

TEST_F(InstallTest, CopyModeWindowsDirectoryAndReadOnlyTargets) {
  Answer(false, false, false);
  PutFile("C:\\windows\\x.dll", ToBytes("old"));
  std::string script = "[Install]\r\nAppName=Tool\r\nDefDir=Tool\r\nFileNum=1\r\n[Copymode]\r\nfilea=8\r\n";
  EXPECT_EQ(RunSetup(SetupWith(script, {{"x.dll", ToBytes("new"), testing_support::kDate, testing_support::kTime,
                                          0x21}})),
            0);
  EXPECT_EQ(ReadText("C:\\windows\\x.dll"), "new");
  EXPECT_EQ(Log().front(), (std::pair<std::string, std::string>{"filea", "C:\\windows\\x.dll"}));
  // A second installation writes over the read-only file the first one left.
  Box().messages.clear();
  EXPECT_EQ(RunSetup(SetupWith(script, {{"x.dll", ToBytes("newer")}})), 0);
  EXPECT_EQ(ReadText("C:\\windows\\x.dll"), "newer");
}

TEST_F(InstallTest, ScriptWithFileEntriesShiftsEveryLetter) {
  Answer(false, false, false);
  std::string script = std::string(kSampleScript) + "[Uninstall]\r\nfilea=C:\\old.txt\r\n";
  // Copy modes now follow the log's letters: the first record takes "b".
  script.replace(script.find("filea=1"), 7, "filea=3");
  PutFile(In(kDir, "Tool.exe"), ToBytes("kept?"));
  EXPECT_EQ(RunSetup(SetupWith(script, SampleFiles())), 0);
  Entries log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], (std::pair<std::string, std::string>{"filea", "C:\\old.txt"}));
  EXPECT_EQ(log[1], (std::pair<std::string, std::string>{"fileb", In(kDir, "Tool.exe")}));
  EXPECT_EQ(ReadText(In(kDir, "Tool.exe")), "MZ tool program") << "copy mode of letter b is 1";
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& e) { return e.second == In(kDir, "License.txt"); }), 1);
  EXPECT_EQ(std::find_if(log.begin(), log.end(), [](auto& e) { return e.second == In(kDir, "License.txt"); })->first,
            "filef");
}

TEST_F(InstallTest, EveryLevelOfADeepNameIsLoggedDeepestFirst) {
  Answer(false, false, false);
  std::string script = "[Install]\r\nAppName=Tool\r\nDefDir=Tool\r\nFileNum=3\r\n";
  EXPECT_EQ(RunSetup(SetupWith(script, {{"a\\x.txt", ToBytes("1")},
                                        {"a\\b\\c\\y.txt", ToBytes("2")},
                                        {"a/b/z.txt", ToBytes("3")}})),
            0);
  Entries log = Log();
  Entries dire;
  for (const auto& e : log) {
    if (e.first.rfind("dire", 0) == 0) dire.push_back(e);
  }
  EXPECT_EQ(dire, (Entries{{"direa", "a"}, {"direb", "a\\b\\c"}, {"direc", "a\\b"}, {"dired", "a"},
                           {"diree", "a\\b"}, {"diref", "a"}}));
  EXPECT_EQ(ReadText(In(kDir, "a\\b\\z.txt")), "3");
}

TEST_F(InstallTest, NamesLeavingTheDirectoryAreRefused) {
  for (const char* name : {"..\\evil.txt", "sub\\..\\..\\evil.txt", "C:\\evil.txt", "\\evil.txt", "a/../../evil.txt",
                           "x:stream", "sub\\.. \\evil.txt"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    std::string script = "[Install]\r\nAppName=Tool\r\nDefDir=Tool\r\nFileNum=1\r\n";
    EXPECT_EQ(RunSetup(SetupWith(script, {{name, ToBytes("x")}})), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Setup: File Error!", "Setup Error!: Setup Error!"}));
    EXPECT_TRUE(Box().JournalWith("CreateFileA \"C:\\Program").empty());
    EXPECT_FALSE(Exists("C:\\Program Files\\evil.txt"));
    EXPECT_FALSE(Exists("C:\\evil.txt"));
  }
}

TEST_F(InstallTest, UnwritableProgramFileStopsWithSetupError) {
  std::string script = "[Install]\r\nAppName=Tool\r\nDefDir=Tool\r\nFileNum=2\r\n";
  std::filesystem::create_directories(HostPath(In(kDir, "b.txt")));  // a directory in the way
  EXPECT_EQ(RunSetup(SetupWith(script, {{"a.txt", ToBytes("1")}, {"b.txt", ToBytes("2")}})), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"File Error: Unable to write the file\n" + In(kDir, "b.txt"),
                                               "Setup Error!: Setup Error!"}));
  // Nothing is rolled back; the temporary script keeps the entries written so far.
  EXPECT_EQ(ReadText(In(kDir, "a.txt")), "1");
  EXPECT_EQ(SectionEntries(*ReadText("C:\\windows\\temp\\Uninstal.inf"), "Uninstall"),
            (Entries{{"filea", In(kDir, "a.txt")}, {"fileb", In(kDir, "b.txt")}}));
  EXPECT_TRUE(Box().commands.empty());
}

TEST_F(InstallTest, FileNumBeyondThePayloadIsASetupError) {
  std::string script = "[Install]\r\nAppName=Tool\r\nDefDir=Tool\r\nFileNum=2\r\n";
  EXPECT_EQ(RunSetup(SetupWith(script, {{"a.txt", ToBytes("1")}})), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Setup Error!: Setup Error!"}));
}

TEST_F(InstallTest, CancelDeletesTheTemporaryFilesOnly) {
  Box().wizard.cancel = true;
  EXPECT_EQ(RunSetup(SetupWith(kSampleScript, SampleFiles())), 0);
  EXPECT_FALSE(Exists("C:\\windows\\temp\\Uninstal.inf"));
  EXPECT_FALSE(Exists("C:\\windows\\temp\\License.txt"));
  EXPECT_FALSE(Exists(kDir));
  EXPECT_TRUE(Box().messages.empty());
  EXPECT_TRUE(Box().commands.empty());
}

TEST_F(InstallTest, NoProgramFilesStillGivesAnUninstallableProduct) {
  Answer(false, false, true);
  EXPECT_EQ(RunSetup(SetupWith("[Install]\r\nAppName=Tool\r\nDefDir=Tool\r\n", {})), 0);
  EXPECT_EQ(ReadText(In(kDir, "License.txt")), "You may use Tool.\r\n");
  EXPECT_EQ(Log(), (Entries{{"filea", In(kDir, "License.txt")},
                            {"fileb", In(kDir, "Uninstal.inf")},
                            {"dir", kDir},
                            {"linkdir", In(kPrograms, "Tool")}}));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"runonce -r /1"})) << "no link: Yes starts nothing";
}

TEST_F(InstallTest, DefaultDirectoryAndChosenDirectory) {
  struct Case {
    const char* temp;
    const char* defDir;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\WINDOWS\\TEMP\\", "Tool", "C:\\Program Files\\Tool"},
      {"C:\\WINDOWS\\TEMP\\", "", "C:\\Program Files\\"},
      {"\\TEMP\\", "Tool", "\\Program Files\\Tool"},
      {"TEMP", "Tool", "TEMPTool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temp);
    Box().messages.clear();
    Box().journal.clear();
    Box().tempDir = c.temp;
    Box().wizard.cancel = true;
    RunSetup(SetupWith(std::string("[Install]\r\nAppName=Tool\r\nDefDir=") + c.defDir + "\r\n", {}));
    EXPECT_EQ(Box().JournalWith("SetWindowTextA"), std::vector<std::string>{"SetWindowTextA \"Tool Setup\""});
    EXPECT_EQ(Box().JournalWith("PropertySheetA"),
              std::vector<std::string>{"PropertySheetA " + host::Quote(c.expected) + " -> 0 (Cancel)"});
  }
  // The wizard's directory is where everything goes.
  Box().tempDir = "C:\\windows\\temp\\";
  Box().wizard.cancel = false;
  Box().wizard.directory = "C:\\Apps\\My Tool";
  Answer(false, false, false);
  EXPECT_EQ(RunSetup(SetupWith(kSampleScript, SampleFiles())), 0);
  EXPECT_EQ(ReadText("C:\\Apps\\My Tool\\Tool.exe"), "MZ tool program");
  EXPECT_EQ(Box().registry.GetText(
                "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool", "UninstallString"),
            "C:\\windows\\Qxunins3.exe C:\\Apps\\My Tool\\Uninstal.inf");
}

// An uninstaller of the stub's size or smaller is replaced; a larger one,
// perhaps a newer program's, is left in place.
TEST_F(InstallTest, UninstallerCopyReplacesOnlyFilesUpToTheStubSize) {
  for (size_t size : {size_t{10}, size_t{4096}, size_t{4097}}) {
    SCOPED_TRACE(size);
    TearDown();
    SetUp();
    Answer(false, false, false);
    PutFile("C:\\windows\\Qxunins3.exe", Bytes(size, 'u'));
    EXPECT_EQ(RunSetup(SetupWith(kSampleScript, SampleFiles())), 0);
    std::string copy = *ReadText("C:\\windows\\Qxunins3.exe");
    if (size > 4096) {
      EXPECT_EQ(copy, std::string(size, 'u'));
    } else {
      EXPECT_EQ(copy.size(), 4096u);
      EXPECT_EQ(copy.substr(0, 2), "MZ");
    }
  }
}

// A directory path of exactly length characters below C:\, in components
// of at most 50 characters.
std::string DirectoryOfLength(size_t length) {
  std::string dir = "C:\\";
  size_t left = length - dir.size();
  while (left > 0) {
    size_t take = std::min<size_t>(left, 50);
    if (left - take == 1) --take;  // a separator needs a component after it
    dir += std::string(take, 'd');
    left -= take;
    if (left > 0) {
      dir += '\\';
      --left;
    }
  }
  return dir;
}

std::string Refusal(const std::string& dir, unsigned longest) {
  return "Setup: Setup cannot install into this directory:\n\n" + dir +
         "\n\nPlease give the full path of a directory of its own, starting with a drive such as C:\\, of at most " +
         std::to_string(longest) + " characters.";
}

// With the Windows directory C:\windows the uninstall command leaves room
// for 218 characters: a directory installs and uninstalls whole, or is
// refused before anything is written; the command is never cut.
TEST_F(InstallTest, LongDirectoriesInstallWholeOrAreRefusedUpFront) {
  for (size_t length : {200u, 218u, 219u, 242u}) {
    SCOPED_TRACE(length);
    TearDown();
    SetUp();
    Answer(false, false, false);
    const std::string dir = DirectoryOfLength(length);
    ASSERT_EQ(dir.size(), length);
    Box().wizard.directory = dir;
    EXPECT_EQ(RunSetup(SetupWith(kSampleScript, SampleFiles())), 0);
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool";
    if (length > 218) {
      EXPECT_EQ(Texts(), std::vector<std::string>{Refusal(dir, 218)});
      EXPECT_FALSE(Exists("C:\\" + dir.substr(3, 50)));
      EXPECT_FALSE(Box().registry.KeyExists(key));
      EXPECT_FALSE(Exists("C:\\windows\\temp\\Uninstal.inf"));
      continue;
    }
    const std::string command = "C:\\windows\\Qxunins3.exe " + dir + "\\Uninstal.inf";
    EXPECT_EQ(Box().registry.GetText(key, "UninstallString"), command);
    EXPECT_EQ(ReadText(In(dir, "sub\\readme.txt")), "Read me.");
    Box().messages.clear();
    Box().answers["Uninstall"] = true;
    EXPECT_EQ(Run("C:\\windows\\Qxunins3.exe", command), 0);
    EXPECT_EQ(Texts().back(), "Uninstall: Tool has been uninstalled.");
    EXPECT_FALSE(Exists(dir));
  }
}

// A shortcut whose path in the program group would be longer than a log
// value holds is not made: logged cut, it would name another file, and the
// uninstaller could never remove it. The other shortcuts are made as usual.
TEST_F(InstallTest, ShortcutsTooLongForTheLogAreNotMade) {
  Answer(false, false, false);
  const std::string group = In(kPrograms, "Tool");
  const std::string fits = std::string(254 - group.size() - 1 - 4, 'f') + ".LNK";
  const std::string tooLong = std::string(254 - group.size() - 4, 'l') + ".LNK";
  const std::string script = "[Install]\r\nDefDir=Tool\r\nAppName=Tool\r\nFileNum=1\r\n[Links]\r\nlinka=Tool.exe\r\nlinkfilea=" +
                             tooLong + "\r\nlinkb=Tool.exe\r\nlinkfileb=" + fits + "\r\n";
  const std::set<std::string> before = Tree();
  EXPECT_EQ(RunSetup(SetupWith(script, {{"Tool.exe", ToBytes("MZ tool program")}})), 0);
  EXPECT_FALSE(Exists(In(group, tooLong)));
  EXPECT_FALSE(Exists(In(group, tooLong.substr(0, tooLong.size() - 1))));
  EXPECT_TRUE(Exists(In(group, fits)));

  Box().messages.clear();
  Box().answers["Uninstall"] = true;
  const std::string command = "C:\\windows\\Qxunins3.exe " + In(kDir, "Uninstal.inf");
  EXPECT_EQ(Run("C:\\windows\\Qxunins3.exe", command), 0);
  EXPECT_EQ(Texts().back(), "Uninstall: Tool has been uninstalled.");
  std::set<std::string> after = Tree();
  after.erase("windows/Qxunins3.exe");
  after.erase("users/user/Downloads/setup.exe");
  after.erase("users/user/Downloads");
  EXPECT_EQ(after, before);
}

// The limit follows the longest name that the payload logs below the
// directory; a Copymode 8 file goes to the Windows directory and does not count.
TEST_F(InstallTest, LongestNameBelowTheDirectorySetsTheLimit) {
  struct Case {
    const char* copyMode;
    size_t dirLength;
    bool installs;
  };
  const Case cases[] = {{"1", 153, true}, {"1", 154, false}, {"8", 154, true}};
  const std::string name = std::string(96, 'n') + ".txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.copyMode + ", " + std::to_string(c.dirLength));
    TearDown();
    SetUp();
    Answer(false, false, false);
    Box().wizard.directory = DirectoryOfLength(c.dirLength);
    std::string script = std::string("[Install]\r\nAppName=Tool\r\nDefDir=Tool\r\nFileNum=1\r\n[Copymode]\r\nfilea=") +
                         c.copyMode + "\r\n";
    EXPECT_EQ(RunSetup(SetupWith(script, {{name, ToBytes("long")}})), 0);
    if (c.installs) {
      EXPECT_EQ(Texts(), std::vector<std::string>{std::string("Setup Complete: ") + kCloseQuestion});
      EXPECT_TRUE(Exists(In(*Box().wizard.directory, "Uninstal.inf")));
    } else {
      EXPECT_EQ(Texts(), std::vector<std::string>{Refusal(*Box().wizard.directory, 153)});
    }
  }
}

// The Install where page takes a full path of a directory of its own.
TEST_F(InstallTest, DirectoriesThatAreNoPlaceOfTheirOwnAreRefused) {
  const char* refused[] = {"",           "Tools",       "C:",        "C:\\",           "C:\\windows",
                           "C:\\users\\user", "C:\\A\\..\\B", "C:\\Tools\\", "C:\\Tools.",       "C:/Tools",
                           "C:\\a:b",     "\\\\server\\share"};
  for (const char* dir : refused) {
    SCOPED_TRACE(dir);
    TearDown();
    SetUp();
    Box().wizard.directory = dir;
    EXPECT_EQ(RunSetup(SetupWith(kSampleScript, SampleFiles())), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{Refusal(dir, 218)});
    // Nothing was written but the two temporary files, which are gone again.
    EXPECT_EQ(Box().JournalWith("CreateFileA").size(), 2u);
    EXPECT_TRUE(Box().JournalWith("RegCreateKeyExA").empty());
    EXPECT_FALSE(Exists("C:\\windows\\temp\\Uninstal.inf"));
  }
  for (const char* dir : {"C:\\users\\user\\Desktop\\Tool", "d:\\TOOLS\\x y"}) {
    SCOPED_TRACE(dir);
    TearDown();
    SetUp();
    std::filesystem::create_directories(root_ / "drive_d");
    Answer(false, false, false);
    Box().wizard.directory = dir;
    EXPECT_EQ(RunSetup(SetupWith(kSampleScript, SampleFiles())), 0);
    EXPECT_TRUE(Exists(In(dir, "Tool.exe")));
  }
}

TEST_F(InstallTest, DefaultDirectoryTooLongEndsSetupBeforeTheWizard) {
  std::string script = kSampleScript;
  script.replace(script.find("DefDir=Tool"), 11, "DefDir=" + std::string(210, 'd'));
  EXPECT_EQ(RunSetup(SetupWith(script, SampleFiles())), 0);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Setup: Setup cannot install into this directory:\n\nC:\\Program Files\\" +
                                              std::string(210, 'd') +
                                              "\n\nIts path is longer than the 218 characters this setup can use."});
  EXPECT_TRUE(Box().JournalWith("PropertySheetA").empty());
  EXPECT_FALSE(Exists("C:\\windows\\temp\\Uninstal.inf"));
  EXPECT_FALSE(Exists("C:\\windows\\temp\\License.txt"));
}

// The script and licence are written plain whatever their records carry,
// so the log can be written all along and the product can be removed.
TEST_F(InstallTest, ScriptAndLicenceRecordsWithAttributesStillGiveAWholeLog) {
  for (uint8_t attributes : {uint8_t{0x21}, uint8_t{0x22}, uint8_t{0x24}, uint8_t{0x27}}) {
    SCOPED_TRACE(int(attributes));
    TearDown();
    SetUp();
    Answer(true, true, false);
    std::vector<Bytes> records = {
        testing_support::RecordFor({"setup.inf", ToBytes(kSampleScript), testing_support::kDate,
                                    testing_support::kTime, attributes}),
        testing_support::RecordFor({"License.txt", ToBytes("You may use Tool.\r\n"), testing_support::kDate,
                                    testing_support::kTime, attributes})};
    for (const FileSpec& file : SampleFiles()) records.push_back(testing_support::RecordFor(file));
    EXPECT_EQ(RunSetup(testing_support::Concat(testing_support::MinimalStub(), records)), 0);
    EXPECT_EQ(Box().JournalWith("SetFileAttributesA \"C:\\windows\\temp"),
              (std::vector<std::string>{"SetFileAttributesA \"C:\\windows\\temp\\Uninstal.inf\" 0x80 -> 1",
                                        "SetFileAttributesA \"C:\\windows\\temp\\License.txt\" 0x80 -> 1"}));
    EXPECT_EQ(Log().size(), 14u);
    EXPECT_EQ(ReadText(In(kDir, "License.txt")), "You may use Tool.\r\n");
    Box().answers["Uninstall"] = true;
    EXPECT_EQ(Run("C:\\windows\\Qxunins3.exe", "C:\\windows\\Qxunins3.exe C:\\Program Files\\Tool\\Uninstal.inf"), 0);
    EXPECT_FALSE(Exists(kDir));
  }
}

// Windows refuses to create a file over a read-only, hidden or system file
// with normal attributes, to copy over a read-only or hidden one, and to
// delete or move over a read-only one; the sandbox refuses the same.
TEST_F(InstallTest, SandboxRefusesWhatWindowsRefuses) {
  Enter(kSetupPath);
  struct Case {
    uint32_t attributes;
    bool create, copy, move, remove;
  };
  const Case cases[] = {{sys::ATTR_ARCHIVE, true, true, true, true},
                        {sys::ATTR_READONLY, false, false, false, false},
                        {sys::ATTR_HIDDEN, false, false, true, true},
                        {sys::ATTR_SYSTEM, false, false, true, true}};
  PutFile("C:\\t\\source.txt", ToBytes("new"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    auto prepare = [&] {
      sys::SetAttributes("C:\\t\\old.txt", sys::ATTR_NORMAL);
      PutFile("C:\\t\\old.txt", ToBytes("old"));
      sys::SetAttributes("C:\\t\\old.txt", c.attributes);
    };
    prepare();
    sys::File file = sys::CreateWrite("C:\\t\\old.txt");
    EXPECT_EQ(file != nullptr, c.create);
    sys::Close(file);
    prepare();
    EXPECT_EQ(sys::CopyFileOver("C:\\t\\source.txt", "C:\\t\\old.txt"), c.copy);
    prepare();
    PutFile("C:\\t\\moved.txt", ToBytes("new"));
    EXPECT_EQ(sys::MoveFileReplace("C:\\t\\moved.txt", "C:\\t\\old.txt"), c.move);
    prepare();
    EXPECT_EQ(sys::RemoveFile("C:\\t\\old.txt"), c.remove);
  }
}

// A second installation writes over files that the first one left hidden,
// system or read-only, and over an older log and licence: the log in the
// directory is the new one, so the next uninstall removes what is there.
TEST_F(InstallTest, ReinstallsOverHiddenSystemAndReadOnlyFiles) {
  Answer(false, false, false);
  auto files = [](const std::string& text) {
    return std::vector<FileSpec>{{"Tool.exe", ToBytes(text), testing_support::kDate, testing_support::kTime, 0x22},
                                 {"x.dll", ToBytes(text), testing_support::kDate, testing_support::kTime, 0x24},
                                 {"Help.txt", ToBytes(text), testing_support::kDate, testing_support::kTime, 0x27},
                                 {"sub\\readme.txt", ToBytes(text), testing_support::kDate, testing_support::kTime, 0x21}};
  };
  EXPECT_EQ(RunSetup(SetupWith(kSampleScript, files("first"))), 0);
  ASSERT_EQ(Attributes(In(kDir, "Tool.exe")), sys::ATTR_ARCHIVE | sys::ATTR_HIDDEN);
  // An older log that names other files, read-only and hidden, and a read-only licence.
  PutFile(In(kDir, "Uninstal.inf"), ToBytes("[Install]\r\nAppName=Tool\r\n[Uninstall]\r\nfilea=C:\\stale.txt\r\n"));
  SetAttributes(In(kDir, "Uninstal.inf"), sys::ATTR_READONLY | sys::ATTR_HIDDEN);
  SetAttributes(In(kDir, "License.txt"), sys::ATTR_READONLY);
  Box().messages.clear();

  EXPECT_EQ(RunSetup(SetupWith(kSampleScript, files("second"))), 0);
  EXPECT_EQ(Texts().size(), 3u) << "the two offers and the closing question, no error";
  for (const char* name : {"Tool.exe", "x.dll", "Help.txt", "sub\\readme.txt"}) {
    EXPECT_EQ(ReadText(In(kDir, name)), "second") << name;
  }
  EXPECT_EQ(Log().size(), 12u);
  EXPECT_EQ(Log().front(), (std::pair<std::string, std::string>{"filea", In(kDir, "Tool.exe")}));
  Box().answers["Uninstall"] = true;
  EXPECT_EQ(Run("C:\\windows\\Qxunins3.exe", "C:\\windows\\Qxunins3.exe C:\\Program Files\\Tool\\Uninstal.inf"), 0);
  EXPECT_FALSE(Exists(kDir));
}

}  // namespace
