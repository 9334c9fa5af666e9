// Signed setup files on the authoring side: where the certificate table may
// lie, the Authenticode check of qxpack verify, and qxpack sign.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "authoring/builder.h"
#include "authoring/libcrypto.h"
#include "authoring/setup_file.h"
#include "payload/format.h"
#include "support/qxpack_run.h"
#include "support/sample_setup.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::RunCommand;
using testing_support::RunQxpack;
using testing_support::SignLike;
using testing_support::TempDir;
using testing_support::ToBytes;

// Header fields of MinimalStub.
constexpr uint32_t kSecurityEntryAt = 0x40 + 24 + 96 + 4 * 8;

// The sample setup, grown by comment lines until it ends off a multiple of
// 8, so that signing pads it.
Bytes UnalignedSetup() {
  std::string script = testing_support::kSampleScript;
  for (;;) {
    Bytes setup = testing_support::SetupWith(script, testing_support::SampleFiles());
    if (setup.size() % 8 != 0) return setup;
    script += ";\r\n";
  }
}

Bytes FakeCertificate() { return ToBytes("not really PKCS#7, but where a certificate goes"); }

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CertificateTable, WhereItMayLieAndWhatVerifySays) {
  const Bytes base = UnalignedSetup();
  const size_t records = authoring::ReadSetupFile(base).records.size();
  auto moveTable = [](Bytes bytes, int64_t by) {
    payload::WriteLe32(&bytes[kSecurityEntryAt], static_cast<uint32_t>(payload::ReadLe32(&bytes[kSecurityEntryAt]) + by));
    return bytes;
  };
  auto growTable = [](Bytes bytes, uint32_t by) {
    payload::WriteLe32(&bytes[kSecurityEntryAt + 4], payload::ReadLe32(&bytes[kSecurityEntryAt + 4]) + by);
    return bytes;
  };
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    bool chainSound;
    const char* problem;  // part of what verify reports
  };
  const Case cases[] = {
      {"where the directory says", [&] { return SignLike(base, FakeCertificate()); }, true,
       "holds no Authenticode signature that can be checked"},
      // The records then run to the end of the file, and the table is no record.
      {"named inside the program", [&] { return moveTable(SignLike(base, FakeCertificate()), 0x200 - int64_t(base.size())); },
       false, "inside the program"},
      {"running past the end", [&] { return growTable(SignLike(base, FakeCertificate()), 8); }, true,
       "runs past the end of the file"},
      {"with bytes behind it",
       [&] {
         Bytes bytes = SignLike(base, FakeCertificate());
         bytes.insert(bytes.end(), 16, 'x');
         return bytes;
       },
       true, "but 16 bytes follow it"},
      {"off a multiple of 8",
       [&] {
         Bytes bytes = SignLike(base, FakeCertificate());
         size_t padding = 8 - base.size() % 8;
         bytes.erase(bytes.begin() + static_cast<long>(base.size()), bytes.begin() + static_cast<long>(base.size() + padding));
         return moveTable(bytes, -int64_t(padding));
       },
       true, "not at a multiple of 8"},
      {"behind a padding byte that is not zero",
       [&] {
         Bytes bytes = SignLike(base, FakeCertificate());
         bytes[base.size()] = 1;
         return bytes;
       },
       false, "bytes after the last record"},
      {"behind eight bytes that are no record",
       [&] {
         Bytes bytes = base;
         bytes.insert(bytes.end(), 8, 0);
         return SignLike(bytes, FakeCertificate());
       },
       false, "the record chain: the record at offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.make();
    authoring::SetupFile setup = authoring::ReadSetupFile(bytes);
    ASSERT_TRUE(setup.certificates);
    EXPECT_EQ(!setup.chainBreak, c.chainSound) << setup.chainBreak.value_or("");
    if (c.chainSound) {
      EXPECT_EQ(setup.records.size(), records);
    }
    std::string problems = Joined(authoring::VerifySetup(bytes, "Setup.exe").problems);
    EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
  }
}

TEST(CertificateTable, SignedStubIsTakenWithoutItsSignature) {
  TempDir dir;
  Write(dir / "stub.exe", SignLike(testing_support::MinimalStub(), FakeCertificate()));
  try {
    authoring::ReadStub(dir / "stub.exe", false);
    ADD_FAILURE() << "a signed stub was taken without --replace-payload";
  } catch (const authoring::AuthoringError& e) {
    EXPECT_NE(std::string(e.what()).find("it is signed"), std::string::npos) << e.what();
  }
  EXPECT_EQ(authoring::ReadStub(dir / "stub.exe", true), testing_support::MinimalStub());
}

// libcrypto is opened only when a signature is checked: a library that is
// missing, or is not OpenSSL 3's, gives a reason, and nothing is half open.
TEST(Libcrypto, OpensOnlyALibraryThatHasEveryFunction) {
  struct Case {
    const char* file;
    const char* reason;  // empty when the library opens
  };
  const Case cases[] = {
      {"libcrypto.so.3", ""},
      {"libqx-no-such-library.so", "cannot load libqx-no-such-library.so"},
      {"libc.so.6", "libc.so.6 has no function ASN1_OBJECT_free (OpenSSL 3's libcrypto is needed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    authoring::Libcrypto functions;
    std::string error;
    bool opened = authoring::OpenLibcrypto(c.file, &functions, &error);
    EXPECT_EQ(opened, *c.reason == 0);
    if (opened) {
      EXPECT_NE(functions.ASN1_OBJECT_free, nullptr);
      EXPECT_NE(functions.X509_NAME_print_ex, nullptr);
    } else {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      EXPECT_EQ(functions.ASN1_OBJECT_free, nullptr);
    }
  }
  std::string error;
  EXPECT_NE(authoring::SystemLibcrypto(&error), nullptr) << error;
}

TEST(QxpackSign, SaysWhatIsMissing) {
  TempDir dir;
  Bytes setup = UnalignedSetup();
  Write(dir / "Setup.exe", setup);
  Write(dir / "not-a-setup.exe", ToBytes("plain text"));
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> env;
    int exitCode;
    const char* message;
  };
  const std::string file = (dir / "Setup.exe").string();
  const Case cases[] = {
      {{"sign", file, "--pkcs12", "p.p12"}, {"PATH=/nonexistent"}, 1, "apt-get install osslsigncode"},
      {{"sign", file, "--pkcs12", "p.p12", "--pass-env", "QX_UNSET_PASS"}, {}, 2, "QX_UNSET_PASS: that variable is not set"},
      {{"sign", (dir / "not-a-setup.exe").string(), "--pkcs12", "p.p12"}, {}, 1, "not a setup file"},
      {{"sign", file}, {}, 2, "--pkcs12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto run = RunQxpack(c.arguments, c.env);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Read(dir / "Setup.exe"), setup);
  }
}

// A throw-away certificate, signing with qxpack sign (osslsigncode), and
// every check that the signed file must pass, and fail once changed.
class RealSignature : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"osslsigncode", "openssl"}) {
      if (!testing_support::HaveProgram(program)) GTEST_SKIP() << program << " is not installed (scripts/deps)";
    }
    auto key = RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Path("key.pem"),
                           "-out", Path("cert.pem"), "-days", "2", "-subj", "/CN=Test Publisher/O=Example Ltd"});
    ASSERT_EQ(key.exitCode, 0) << key.err;
    auto p12 = RunCommand({"openssl", "pkcs12", "-export", "-inkey", Path("key.pem"), "-in", Path("cert.pem"), "-out",
                           Path("publisher.p12"), "-passout", "pass:s3cret word"});
    ASSERT_EQ(p12.exitCode, 0) << p12.err;
  }
  std::string Path(const std::string& name) { return (dir / name).string(); }
  testing_support::RunResult Sign(const std::string& setup, const std::string& password) {
    return RunQxpack({"sign", setup, "--pkcs12", Path("publisher.p12"), "--pass-env", "QX_TEST_PASS"},
                     {"QX_TEST_PASS=" + password});
  }

  TempDir dir;
};

TEST_F(RealSignature, SignedSetupVerifiesInstallsAndRejectsEveryChangedByte) {
  const Bytes unsignedSetup = UnalignedSetup();
  Write(dir / "Setup.exe", unsignedSetup);
  auto wrong = Sign(Path("Setup.exe"), "not the password");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.err.find("could not sign it"), std::string::npos) << wrong.err;
  EXPECT_EQ(Read(dir / "Setup.exe"), unsignedSetup);

  auto sign = Sign(Path("Setup.exe"), "s3cret word");
  ASSERT_EQ(sign.exitCode, 0) << sign.err;
  EXPECT_EQ(sign.out, Path("Setup.exe") + ": signed by CN=Test Publisher, O=Example Ltd\n");
  const Bytes signedSetup = Read(dir / "Setup.exe");
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".qxpack-sign", 0), 0u) << "scratch left: " << entry.path();
  }

  auto theirs = RunCommand({"osslsigncode", "verify", "-in", Path("Setup.exe"), "-CAfile", Path("cert.pem")});
  EXPECT_EQ(theirs.exitCode, 0) << theirs.out << theirs.err;
  auto verify = RunQxpack({"verify", Path("Setup.exe")});
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
  EXPECT_NE(verify.out.find("signed by CN=Test Publisher, O=Example Ltd"), std::string::npos) << verify.out;
  auto list = RunQxpack({"list", Path("Setup.exe")});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("signed by CN=Test Publisher, O=Example Ltd: "), std::string::npos) << list.out;

  // The stub installs from it, and its uninstaller is the program as built.
  auto install = RunQxpack({"simulate", "install", Path("Setup.exe"), "--root", Path("box"), "--answer",
                            "Add a desktop icon?=no", "--answer", "Add Quick Launch toolbar button?=no", "--answer",
                            "Setup Complete=no"});
  EXPECT_EQ(install.exitCode, 0) << install.err;
  EXPECT_EQ(Read(dir / "box/drive_c/windows/Qxunins3.exe"), testing_support::MinimalStub());
  EXPECT_EQ(Read(dir / "box/drive_c/Program Files/Tool/Tool.exe"), ToBytes("MZ tool program"));

  // One flipped bit anywhere in the program, the records or the padding is
  // found: by the digest, or for the two fields the digest leaves out, by
  // the CheckSum and the table's place.
  const uint32_t table = authoring::ReadSetupFile(signedSetup).certificates->offset;
  ASSERT_GT(table, unsignedSetup.size());
  for (uint32_t at = 0; at < table; ++at) {
    Bytes changed = signedSetup;
    changed[at] ^= static_cast<uint8_t>(1u << (at % 8));
    std::vector<std::string> problems;
    try {
      problems = authoring::VerifySetup(changed, "Setup.exe").problems;
    } catch (const authoring::AuthoringError& e) {
      problems.push_back(e.what());  // no setup file at all any more
    }
    if (problems.empty()) ADD_FAILURE() << "a flipped bit at offset " << at << " went unnoticed";
  }
}

}  // namespace
