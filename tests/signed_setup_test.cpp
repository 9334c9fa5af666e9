// A setup file signed after the build: the certificate table behind the
// records, the security directory and the CheckSum changed. The program must
// install from it exactly as from the unsigned file, and its uninstaller copy
// must be the program as built.
#include <gtest/gtest.h>

#include <set>

#include "support/ini_text.h"
#include "support/sample_setup.h"
#include "support/sandbox_test.h"

namespace {

using testing_support::Bytes;
using testing_support::MinimalStub;
using testing_support::SampleFiles;
using testing_support::SetupWith;
using testing_support::SignLike;
using testing_support::ToBytes;

constexpr char kUninstaller[] = "C:\\windows\\Qxunins3.exe";

class SignedSetupTest : public testing_support::SandboxTest {
 protected:
  struct Outcome {
    std::vector<std::string> messages;
    std::string log;
    std::optional<std::string> uninstaller;
  };

  Outcome Install(const Bytes& setup) {
    TearDown();
    SetUp();
    Box().answers["Add a desktop icon?"] = true;
    Box().answers["Add Quick Launch toolbar button?"] = false;
    Box().answers["Setup Complete"] = false;
    EXPECT_EQ(RunSetup(setup), 0);
    Outcome outcome;
    for (const auto& m : Box().messages) outcome.messages.push_back(m.caption + ": " + m.text);
    outcome.log = ReadText("C:\\Program Files\\Tool\\Uninstal.inf").value_or("");
    outcome.uninstaller = ReadText(kUninstaller);
    return outcome;
  }
};

// The certificate bytes are a well-formed record, so that a reader going on
// past the chain's end would install them.
Bytes RecordShapedCertificate() { return testing_support::RecordFor({"evil.txt", ToBytes("not a file")}); }

TEST_F(SignedSetupTest, InstallsExactlyAsTheUnsignedFile) {
  std::string sample = testing_support::kSampleScript;
  std::string overshoot = sample;
  overshoot.replace(overshoot.find("FileNum=4"), 9, "FileNum=5");
  struct Case {
    const char* what;
    std::string script;
  };
  const Case cases[] = {{"the sample", sample}, {"FileNum one past the records", overshoot}};
  std::set<size_t> paddings;
  for (const Case& c : cases) {
    // Comment lines of different lengths move the chain's end against the
    // multiple of 8 at which the certificate table starts.
    for (const char* comment : {"", ";\r\n", ";;;\r\n", ";;;;;;;\r\n"}) {
      SCOPED_TRACE(std::string(c.what) + " + \"" + comment + "\"");
      Bytes plain = SetupWith(c.script + comment, SampleFiles());
      Bytes signedSetup = SignLike(plain, RecordShapedCertificate());
      paddings.insert((8 - plain.size() % 8) % 8);
      Outcome expected = Install(plain);
      Outcome got = Install(signedSetup);
      EXPECT_EQ(got.messages, expected.messages);
      EXPECT_EQ(got.log, expected.log);
      EXPECT_EQ(got.log.find("evil"), std::string::npos);
      EXPECT_FALSE(Exists("C:\\Program Files\\Tool\\evil.txt"));
    }
  }
  EXPECT_GE(paddings.size(), 2u) << "the cases should end the chain both on and off a multiple of 8";
}

TEST_F(SignedSetupTest, UninstallerCopyIsTheProgramAsBuilt) {
  Bytes stub = MinimalStub();
  Bytes signedSetup = SignLike(SetupWith(testing_support::kSampleScript, SampleFiles()), RecordShapedCertificate());
  // The signed file's own headers differ from the program's.
  ASSERT_NE(Bytes(signedSetup.begin(), signedSetup.begin() + static_cast<long>(stub.size())), stub);
  std::optional<std::string> copy = Install(signedSetup).uninstaller;
  ASSERT_TRUE(copy);
  EXPECT_TRUE(*copy == std::string(stub.begin(), stub.end())) << "the copy differs from the program as built";

  // Unsigned, the copy is the file's first bytes as they stand.
  copy = Install(SetupWith(testing_support::kSampleScript, SampleFiles())).uninstaller;
  ASSERT_TRUE(copy);
  EXPECT_TRUE(*copy == std::string(stub.begin(), stub.end()));
}

}  // namespace
