// The wizard's texts and rules, the licence loading and the host's scripted
// wizard: what the pages decide apart from drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/host_process.h"
#include "startup/state.h"
#include "support/sample_setup.h"
#include "support/sandbox_test.h"
#include "ui/host/program_runner.h"
#include "ui/licence_text.h"
#include "ui/wizard_rules.h"

namespace {

using testing_support::kSampleScript;
using testing_support::SampleFiles;
using testing_support::SetupWith;

constexpr char kLicence[] = "C:\\windows\\temp\\License.txt";

class WizardTest : public testing_support::SandboxTest {
 protected:
  // The program's state as RunInstall leaves it for the wizard.
  void EnterWith(const std::string& appName) {
    Enter("C:\\setup.exe");
    CopyText(::Setup.AppName, TEXT_SIZE, appName.c_str());
    CopyText(::Setup.SetupTitle, TEXT_SIZE, ::Setup.AppName);
    AppendText(::Setup.SetupTitle, TEXT_SIZE, " Setup");
    CopyText(::Setup.LicensePath, TEXT_SIZE, kLicence);
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const auto& m : Box().messages) boxes.push_back(m.caption + ": " + m.text);
    return boxes;
  }
};

// A text composed into a LINE_SIZE buffer, with guard bytes behind it that
// must stay untouched.
template <typename Compose>
std::string Composed(Compose compose) {
  char buffer[LINE_SIZE + 16];
  std::memset(buffer, '#', sizeof buffer);
  compose(buffer);
  EXPECT_EQ(std::string(buffer + LINE_SIZE, 16), std::string(16, '#')) << "written past the buffer";
  return std::string(buffer, strnlen(buffer, LINE_SIZE));
}

TEST_F(WizardTest, PageTexts) {
  EnterWith("Tool");
  EXPECT_EQ(Composed(ComposeWelcomeHeading),
            "Welcome to Tool Setup\n\nThis Setup program will install Tool on your computer. If you have a previous "
            "version of Tool running, close it now, before continuing Setup.");
  EXPECT_EQ(Composed(ComposeWelcomeText),
            "To install Tool on your computer now, click Next or press Enter.\n\nTo exit Setup without installing "
            "Tool, click Cancel at any time.");
  EXPECT_EQ(Composed(ComposeFinishText),
            "To install Tool on your computer now, click Finish or press Enter.\n\nTo exit Setup without installing, "
            "click Cancel.");
  // The Finish page may be created anew, or shown again: the heading is appended once.
  AppendFinishTitle();
  AppendFinishTitle();
  EXPECT_STREQ(::Setup.SetupTitle, "Tool Setup is ready to finish the installation.");
}

// Names as long as a script value can be: every text is cut at its
// buffer's end, and nothing is written past it.
TEST_F(WizardTest, LongNamesAreCutAtTheBuffersEnd) {
  struct Case {
    unsigned nameLength;
    size_t heading, lower, title;  // lengths of the composed texts
  };
  const Case cases[] = {
      {119, 152 + 3 * 119, 122 + 2 * 119, 43 + 119},  // every text still whole
      {120, LINE_SIZE - 1, 122 + 2 * 120, 43 + 120},
      {212, LINE_SIZE - 1, LINE_SIZE - 1, 255},
      {254, LINE_SIZE - 1, LINE_SIZE - 1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameLength);
    EnterWith(std::string(c.nameLength, 'N'));
    EXPECT_EQ(Composed(ComposeWelcomeHeading).size(), c.heading);
    EXPECT_EQ(Composed(ComposeWelcomeText).size(), c.lower);
    AppendFinishTitle();
    AppendFinishTitle();
    EXPECT_EQ(std::strlen(::Setup.SetupTitle), c.title);
    host::EndProcess();
  }
}

// Next on the Install where page: a directory that can take the
// installation becomes InstallDir and WorkDir alike; one that cannot is
// refused with a box and the page stays, both texts unchanged.
TEST_F(WizardTest, NextTakesTheTypedDirectoryOrKeepsThePage) {
  EnterWith("Tool");
  const std::string tooLong = "C:\\" + std::string(DIRECTORY_EDIT_LIMIT - 3, 'x');
  const std::pair<std::string, bool> cases[] = {
      {"D:\\Apps\\Tool", true},
      {"", false},
      {"C:\\windows", false},
      {tooLong, false},
  };
  for (const auto& [typed, taken] : cases) {
    SCOPED_TRACE(typed);
    CopyText(::Setup.InstallDir, INSTALL_DIR_SIZE, "C:\\Before");
    CopyText(::Setup.WorkDir, TEXT_SIZE, "C:\\Before");
    Box().messages.clear();
    EXPECT_EQ(TakeTypedDirectory(nullptr, typed.c_str()), taken ? 0 : -1);
    const std::string expected = taken ? typed : "C:\\Before";
    EXPECT_EQ(::Setup.InstallDir, expected);
    EXPECT_EQ(::Setup.WorkDir, expected);
    ASSERT_EQ(Box().messages.size(), taken ? 0u : 1u);
    if (!taken) {
      EXPECT_EQ(Box().messages[0].text.rfind("Setup cannot install into this directory:\n\n" + typed, 0), 0u);
    }
  }
}

TEST_F(WizardTest, ThePickerTakesOnlyAWholeDirectoryLine) {
  EnterWith("Tool");
  const std::pair<const char*, bool> cases[] = {
      {"c:\\apps\\tool", true},
      {"d:\\", true},
      {"c:\\a..b", true},
      {"", false},
      {"c:\\...\\tool", false},  // shortened by the dialog
      {"...", false},
  };
  for (auto [line, taken] : cases) {
    CopyText(::Setup.InstallDir, INSTALL_DIR_SIZE, "C:\\Before");
    EXPECT_EQ(TakePickedDirectory(line), taken) << line;
    EXPECT_STREQ(::Setup.InstallDir, taken ? line : "C:\\Before") << line;
  }
}

TEST_F(WizardTest, LicenceLoading) {
  struct Case {
    const char* name;
    const char* contents;  // null: no file
    const char* fault;     // a system call made to fail
    LicenceLoad result;
    const char* box;
  };
  const Case cases[] = {
      {"as stored, bare line feeds too", "Terms\nmore\r\nend", nullptr, LicenceLoad::Loaded, nullptr},
      {"empty", "", nullptr, LicenceLoad::Loaded, nullptr},
      {"missing", nullptr, nullptr, LicenceLoad::NotOpened, "Setup Error: Error accessing License.txt"},
      {"no memory", "Terms", "GlobalAlloc:6", LicenceLoad::NoMemory, "Setup Error: Can't get memory"},
      {"size unknown", "Terms", "GetFileSize", LicenceLoad::NotRead, "File Error: Setup Error"},
      {"read fails", "Terms", "ReadFile", LicenceLoad::NotRead, "File Error: Setup Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnterWith("Tool");
    if (c.contents != nullptr) PutFile(kLicence, testing_support::ToBytes(c.contents));
    Box().faults.clear();
    if (c.fault != nullptr) Box().faults.push_back(host::Sandbox::ParseFault(c.fault));
    Box().messages.clear();
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(LoadLicenceText(nullptr, &text), c.result);
    EXPECT_EQ(host::OpenFileCount(), 0u) << "the licence file is closed on every path";
    if (c.result == LicenceLoad::Loaded) {
      EXPECT_STREQ(text, c.contents);
      sys::ReleaseBlock(text);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    EXPECT_EQ(Boxes(), c.box != nullptr ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    host::EndProcess();
    std::filesystem::remove(HostPath(kLicence));
  }
}

// The scripted wizard on the host walks the same rules as the real one: a
// licence that cannot be shown, or Exit Setup, ends Setup with nothing
// installed and the temporary files gone; the picker's directory is where
// the installation lands unless one is typed after it.
TEST_F(WizardTest, ScriptedWizardOutcomes) {
  struct Case {
    const char* name;
    bool exitSetup;
    bool licenceRefused;
    const char* picked;
    const char* typed;
    const char* outcome;  // the wizard's journal line after the directory proposed
    const char* installedTo;
  };
  const Case cases[] = {
      {"Exit Setup", true, false, nullptr, nullptr, "0 (Exit Setup)", nullptr},
      {"licence not shown", false, true, nullptr, nullptr, "0 (licence not shown)", nullptr},
      {"picked", false, false, "c:\\picked", nullptr, "1 (Finish) \"c:\\picked\"", "C:\\picked"},
      {"shortened line", false, false, "c:\\...\\x", nullptr, "1 (Finish) \"C:\\Program Files\\Tool\"",
       "C:\\Program Files\\Tool"},
      {"typed after picking", false, false, "c:\\picked", "D:\\Typed", "1 (Finish) \"D:\\Typed\"", "D:\\Typed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Box().answers = {{"Setup", false}, {"Setup Complete", false}};
    Box().wizard.exitSetup = c.exitSetup;
    if (c.picked != nullptr) Box().wizard.picked = c.picked;
    if (c.typed != nullptr) Box().wizard.directory = c.typed;
    if (c.licenceRefused) Box().faults.push_back(host::Sandbox::ParseFault("ReadFile:*\\License.txt"));
    EXPECT_EQ(RunSetup(SetupWith(kSampleScript, SampleFiles())), 0);
    EXPECT_EQ(Box().JournalWith("PropertySheetA"),
              std::vector<std::string>{"PropertySheetA \"C:\\Program Files\\Tool\" -> " + std::string(c.outcome)});
    if (c.installedTo != nullptr) {
      EXPECT_TRUE(Exists(std::string(c.installedTo) + "\\Tool.exe"));
    } else {
      EXPECT_FALSE(Exists("C:\\Program Files\\Tool"));
      EXPECT_FALSE(Exists("C:\\windows\\temp\\Uninstal.inf"));
      EXPECT_FALSE(Exists("C:\\windows\\temp\\License.txt"));
      EXPECT_TRUE(Box().commands.empty());
    }
  }
}

}  // namespace
