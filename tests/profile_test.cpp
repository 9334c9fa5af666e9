#include <gtest/gtest.h>

#include "script/families.h"
#include "script/profile.h"
#include "support/sandbox_test.h"

namespace {

using testing_support::ToBytes;

constexpr char kPath[] = "C:\\t\\s.inf";

class ProfileTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    Enter("C:\\x.exe");
  }
  std::string Get(const char* section, const char* key) {
    char value[TEXT_SIZE];
    unsigned n = ProfileGetString(section, key, value, VALUE_READ_SIZE, kPath);
    EXPECT_EQ(n, TextLength(value));
    return value;
  }
};

TEST_F(ProfileTest, ReadsLikeTheSystemService) {
  PutFile(kPath, ToBytes("; comment\r\n[Install]\r\n  AppName  =  Tool Kit  \r\nEmpty=\r\nQuoted=\"  q  \"\r\n"
                         "appname=second\r\nNum= 42x\r\nNeg=-3\r\nBig=99999999999\r\nSmall=-2147483648\r\n[install]\r\nLate=ignored\r\n"
                         "[Links]\nlinka=Tool.exe\n"));
  EXPECT_EQ(Get("install", "APPNAME"), "Tool Kit");
  EXPECT_EQ(Get("Install", "Empty"), "");
  EXPECT_EQ(Get("Install", "Quoted"), "  q  ");
  EXPECT_EQ(Get("Install", "Missing"), "");
  EXPECT_EQ(Get("Install", "Late"), "") << "the first of duplicate sections wins";
  EXPECT_EQ(Get("Links", "linka"), "Tool.exe") << "bare LF line ends";
  EXPECT_EQ(Get("Nowhere", "x"), "");
  EXPECT_EQ(ProfileGetInt("Install", "Num", 7, kPath), 42) << "the number before the text";
  EXPECT_EQ(ProfileGetInt("Install", "Neg", 7, kPath), -3);
  EXPECT_EQ(ProfileGetInt("Install", "Empty", 7, kPath), 7);
  EXPECT_EQ(ProfileGetInt("Install", "Missing", 7, kPath), 7);
  EXPECT_EQ(ProfileGetInt("Install", "AppName", 7, kPath), 0);
  EXPECT_EQ(ProfileGetInt("Install", "Big", 7, kPath), 2147483647) << "held at the largest int";
  EXPECT_EQ(ProfileGetInt("Install", "Small", 7, kPath), -2147483647);

  char small[8];
  EXPECT_EQ(ProfileGetString("Install", "AppName", small, 5, kPath), 4u);
  EXPECT_STREQ(small, "Tool");
}

TEST_F(ProfileTest, WritesAreReadBackBeforeTheFlushAndKeepTheFile) {
  PutFile(kPath, ToBytes("[Install]\r\n; keep me\r\nAppName=Tool\r\n\r\n[Links]\r\nlinka=a\r\n"));
  ProfileWriteString("install", "APPNAME", "New", kPath);
  ProfileWriteString("Links", "linkb", "b", kPath);
  ProfileWriteString("Uninstall", "filea", "C:\\App\\a b.txt", kPath);
  ProfileWriteString("Uninstall", "fileb", "x", kPath);
  EXPECT_EQ(Get("Install", "AppName"), "New");
  EXPECT_EQ(Get("Uninstall", "filea"), "C:\\App\\a b.txt");
  EXPECT_EQ(ReadText(kPath), "[Install]\r\n; keep me\r\nAppName=Tool\r\n\r\n[Links]\r\nlinka=a\r\n")
      << "nothing reaches the file before the flush";

  ProfileFlush(kPath);
  EXPECT_EQ(ReadText(kPath),
            "[Install]\r\n; keep me\r\nAppName=New\r\n\r\n[Links]\r\nlinka=a\r\nlinkb=b\r\n\r\n"
            "[Uninstall]\r\nfilea=C:\\App\\a b.txt\r\nfileb=x\r\n");
}

TEST_F(ProfileTest, WriteCreatesTheFileAndServesItAfterDeletion) {
  std::filesystem::create_directories(HostPath("C:\\t"));
  WriteScriptValue("Uninstall", "dir", "C:\\App", kPath);
  EXPECT_EQ(ReadText(kPath), "[Uninstall]\r\ndir=C:\\App\r\n");
  std::filesystem::remove(HostPath(kPath));
  EXPECT_EQ(Get("Uninstall", "dir"), "C:\\App") << "the loaded text stays served";
}

TEST(FamilyKeys, LettersThenNumbersPastTheLastLetter) {
  struct Case {
    unsigned number;
    const char* text;
  };
  const Case cases[] = {
      {1, "filea"},           {26, "filez"},          {27, "file{"},          {30, "file~"},
      {31, "file\x7f"},       {158, "file\xfe"},      {159, "file\xff"},      {160, "file\xff" "00160"},
      {161, "file\xff" "00161"}, {4321, "file\xff" "04321"}, {99999, "file\xff" "99999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    FamilyKey key;
    key.Start("file");
    key.MoveTo(c.number);
    EXPECT_STREQ(key.text, c.text);
    EXPECT_EQ(FamilyKeyNumber(c.text, TextLength(c.text), "file"), c.number);
    if (c.number > 1) {
      key.MoveTo(c.number - 1);
      ASSERT_TRUE(key.Advance()) << "advanced in place onto the next key";
      EXPECT_STREQ(key.text, c.text);
    }
  }
  FamilyKey linkfile;
  linkfile.Start("linkfile");
  linkfile.MoveTo(FAMILY_KEYS);
  EXPECT_EQ(TextLength(linkfile.text), 14u) << "the longest prefix still fits the key text";
  EXPECT_FALSE(linkfile.Advance()) << "the last key has no next";
  EXPECT_TRUE(linkfile.Spent());
  EXPECT_STREQ(linkfile.text, "linkfile\xff" "99999");

  // Names that are no member: read by no walk, probed by no writer.
  for (const char* name : {"file", "file`", "fileab", "file\xff" "00159", "file\xff" "0016", "file\xff" "0016x",
                           "file\xff" "100000", "fil", "dire\xff" "00160"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FamilyKeyNumber(name, TextLength(name), "file"), 0u);
  }
  EXPECT_EQ(FamilyKeyNumber("FILEB", 5, "file"), 2u) << "names match without regard to case";
}

TEST_F(ProfileTest, ProbesAndWalksCrossTheLastLetter) {
  // A log written by the probe and read back by the walk, past the letters;
  // the probing key is kept, so each probe starts where the last stopped.
  std::filesystem::create_directories(HostPath("C:\\t"));
  constexpr unsigned kEntries = 3000;
  FamilyKey kept;
  kept.Start("file");
  for (unsigned i = 1; i <= kEntries; ++i) {
    ASSERT_TRUE(ProbeFamily(kept, "Uninstall", kPath, PROBE_READ_SIZE));
    ASSERT_EQ(kept.number, i);
    WriteScriptValue("Uninstall", kept.text, ("C:\\App\\f" + std::to_string(i)).c_str(), kPath);
  }
  ProfileDiscard();  // read the file afresh, as the uninstaller does
  FamilyKey key;
  key.Start("file");
  unsigned walked = 0;
  char value[TEXT_SIZE];
  while (ReadScriptText("Uninstall", key.text, value, kPath) > 0) {
    ++walked;
    ASSERT_EQ(std::string(value), "C:\\App\\f" + std::to_string(walked));
    if (!key.Advance()) break;
  }
  EXPECT_EQ(walked, kEntries);
  std::string text = *ReadText(kPath);
  EXPECT_NE(text.find("\r\nfile\xff=C:\\App\\f159\r\nfile\xff" "00160=C:\\App\\f160\r\n"), std::string::npos);

  // A key below the free one that loses its value is found by the next
  // probe of the kept key; another section's probe starts from "a".
  ProbeFamily(kept, "Uninstall", kPath, PROBE_READ_SIZE);
  for (const char* empty : {"", "   ", "\"\"", "''"}) {
    SCOPED_TRACE(std::string("value [") + empty + "]");
    WriteScriptValue("Uninstall", "file\xff" "00777", empty, kPath);
    EXPECT_TRUE(ProbeFamily(kept, "Uninstall", kPath, PROBE_READ_SIZE));
    EXPECT_EQ(kept.number, 777u);
    WriteScriptValue("Uninstall", kept.text, "back", kPath);
    ProbeFamily(kept, "Uninstall", kPath, PROBE_READ_SIZE);
    EXPECT_EQ(kept.number, kEntries + 1);
  }
  ProbeFamily(kept, "Other", kPath, PROBE_READ_SIZE);
  EXPECT_EQ(kept.number, 1u);
}

TEST_F(ProfileTest, AFullFamilyIsNeverWrittenOver) {
  std::string text = "[Uninstall]\r\n";
  FamilyKey key;
  key.Start("file");
  do text += std::string(key.text) + "=v\r\n";
  while (key.Advance());
  PutFile(kPath, ToBytes(text));
  key.Start("file");
  EXPECT_FALSE(ProbeFamily(key, "Uninstall", kPath, PROBE_READ_SIZE));
  EXPECT_TRUE(key.Spent());
  WriteFamilyValue(key, "Uninstall", "over", kPath);
  EXPECT_EQ(Get("Uninstall", "file\xff" "99999"), "v");
  EXPECT_EQ(*ReadText(kPath), text);
}

// Section lines that are not well formed, as the system's service reads
// them: a "[" line without "]" opens nothing, a name runs to the last "]",
// and a lone CR ends a line like CR LF or LF.
TEST_F(ProfileTest, MalformedSectionLines) {
  struct Read {
    const char* section;
    const char* key;
    const char* value;
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<Read> reads;
  };
  const std::vector<Case> cases = {
      {"missing bracket", "[Install]\r\nk=1\r\n[Uninstall\r\nfilea=x\r\nj=2\r\n",
       {{"Install", "j", "2"}, {"Install", "filea", "x"}, {"Uninstall", "filea", ""}}},
      {"bare CR line ends", "[Install]\rk=1\r[Links]\rlinka=t\r\rj=2",
       {{"Install", "k", "1"}, {"Links", "linka", "t"}, {"Links", "j", "2"}}},
      {"CR inside a line ends it", "[Install]\r\nk=1\r[Uninstall]\rfilea=x\r\n",
       {{"Install", "k", "1"}, {"Uninstall", "filea", "x"}}},
      {"bracket inside the name", "[Ins]tall]\r\nk=1\r\n[[Links]\r\nk=2\r\n[Uninstall] ; log\r\nk=3\r\n",
       {{"Ins]tall", "k", "1"}, {"Ins", "k", ""}, {"[Links", "k", "2"}, {"Uninstall", "k", "3"}}},
      {"header last, no line end", "[Install]\r\nk=1\r\n[Uninstall]", {{"Install", "k", "1"}}},
      {"header last, CR", "[Install]\r\nk=1\r\n[Uninstall]\r", {{"Install", "k", "1"}}},
      {"unclosed header last, no line end", "[Install]\r\nk=1\r\n[Uninstall", {{"Install", "k", "1"}}},
      {"unclosed header last, CR", "[Install]\r\nk=1\r\n[Uninstall\r", {{"Install", "k", "1"}}},
      {"unclosed header last, LF", "[Install]\r\nk=1\r\n[Uninstall\n", {{"Install", "k", "1"}}},
      {"found by the fuzzer", std::string("[[I2\r\nI2\r[\xc9" "2\r\r\n[Uninstall\r"), {{"[I2", "I2", ""}}},
      {"blanks around the name", "[Install]\r\nk=1\r\n[ Uninstall ]\r\nfilea=x", {{"Uninstall", "filea", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(kPath, ToBytes(c.text));
    for (const Read& r : c.reads) EXPECT_EQ(Get(r.section, r.key), r.value) << r.section << " " << r.key;

    // Whatever is written reads back, before and after the flush, and the
    // reads of before stay as they were.
    FamilyKey file;
    file.Start("file");
    ProbeFamily(file, "Uninstall", kPath, PROBE_READ_SIZE);
    ProfileWriteString("Uninstall", file.text, "C:\\App\\a.txt", kPath);
    EXPECT_EQ(Get("Uninstall", file.text), "C:\\App\\a.txt");
    WriteScriptValue("Install", "new", "n", kPath);
    ProfileDiscard();
    EXPECT_EQ(Get("Uninstall", file.text), "C:\\App\\a.txt") << *ReadText(kPath);
    EXPECT_EQ(Get("Install", "new"), "n");
    for (const Read& r : c.reads) {
      bool written = std::string(r.section) == "Uninstall" && std::string(r.key) == file.text;
      if (!written) {
        EXPECT_EQ(Get(r.section, r.key), r.value) << r.section << " " << r.key;
      }
    }
    ProfileDiscard();
  }
}

TEST_F(ProfileTest, AValueIsWrittenAsOneLine) {
  PutFile(kPath, ToBytes("[Install]\r\nAppName=Tool\r\n"));
  WriteScriptValue("Uninstall", "filea", "C:\\a\r\n[Install]\r\nAppName=Other", kPath);
  WriteScriptValue("Uninstall", "fileb", "C:\\b\rdir=C:\\", kPath);
  ProfileDiscard();
  EXPECT_EQ(Get("Uninstall", "filea"), "C:\\a");
  EXPECT_EQ(Get("Uninstall", "fileb"), "C:\\b");
  EXPECT_EQ(Get("Uninstall", "dir"), "");
  EXPECT_EQ(Get("Install", "AppName"), "Tool");
}

TEST_F(ProfileTest, AFlushWritesWhatChanged) {
  std::filesystem::create_directories(HostPath("C:\\t"));
  std::string text = "[Install]\r\nAppName=Tool\r\n\r\n[Uninstall]\r\nfilea=x\r\n\r\n[Links]\r\nlinka=t\r\n";
  PutFile(kPath, ToBytes(text));
  struct Step {
    const char* section;
    const char* key;
    const char* value;
    std::string file;  // the whole file after the flush
    const char* how;   // how the flush opened the file
  };
  const Step steps[] = {
      {"Uninstall", "fileb", "y", "[Install]\r\nAppName=Tool\r\n\r\n[Uninstall]\r\nfilea=x\r\nfileb=y\r\n\r\n[Links]\r\nlinka=t\r\n",
       "write existing"},
      {"Links", "linkb", "u", "[Install]\r\nAppName=Tool\r\n\r\n[Uninstall]\r\nfilea=x\r\nfileb=y\r\n\r\n[Links]\r\nlinka=t\r\nlinkb=u\r\n",
       "write existing"},
      {"Install", "AppName", "T", "[Install]\r\nAppName=T\r\n\r\n[Uninstall]\r\nfilea=x\r\nfileb=y\r\n\r\n[Links]\r\nlinka=t\r\nlinkb=u\r\n",
       "write"},
      {"Copymode", "filea", "1", "[Install]\r\nAppName=T\r\n\r\n[Uninstall]\r\nfilea=x\r\nfileb=y\r\n\r\n[Links]\r\nlinka=t\r\nlinkb=u\r\n\r\n[Copymode]\r\nfilea=1\r\n",
       "write existing"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    Box().journal.clear();
    WriteScriptValue(step.section, step.key, step.value, kPath);
    EXPECT_EQ(*ReadText(kPath), step.file);
    EXPECT_EQ(Box().JournalWith("CreateFileA"),
              std::vector<std::string>{std::string("CreateFileA \"C:\\t\\s.inf\" ") + step.how + " -> 1"});
  }
  // A file that went away is written whole again.
  std::filesystem::remove(HostPath(kPath));
  WriteScriptValue("Uninstall", "filec", "z", kPath);
  EXPECT_NE(ReadText(kPath)->find("fileb=y\r\nfilec=z\r\n"), std::string::npos);
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  std::string text = "[Install]\r\nAppName=" + std::string(200000, 'x') + "\r\n";
  PutFile(kPath, ToBytes(text));
  Box().refuseBlock = [](uint32_t size) { return size > 200000; };
  WriteScriptValue("Uninstall", "filea", "x", kPath);
  EXPECT_EQ(Get("Uninstall", "filea"), "x") << "still served from memory";
  ProfileClose();
  EXPECT_EQ(*ReadText(kPath), text);
}

}  // namespace
