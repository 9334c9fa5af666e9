// A fresh host sandbox per test, with helpers to place a setup file, run the
// program and look at what it left.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/sandbox.h"
#include "setup_builder.h"

namespace testing_support {

// The project's own test data (tests/data): decoder vectors and samples.
std::filesystem::path TestDataDir();

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  host::Sandbox& Box() { return *box_; }

  // Writes bytes to a Windows path in the sandbox, creating its directories.
  void PutFile(const std::string& windowsPath, const Bytes& bytes);
  std::optional<std::string> ReadText(const std::string& windowsPath) const;
  bool Exists(const std::string& windowsPath) const;
  // The file's attributes as the program sees them, and setting them.
  uint32_t Attributes(const std::string& windowsPath);
  void SetAttributes(const std::string& windowsPath, uint32_t attributes);
  std::filesystem::path HostPath(const std::string& windowsPath) const;
  // Every file and directory of drive C:, as paths relative to it.
  std::set<std::string> Tree() const;
  // The message boxes shown so far, as "caption: text".
  std::vector<std::string> Texts();

  // Places a setup file at kSetupPath and runs it with the given tail.
  int RunSetup(const Bytes& setupFile, const std::string& tail = "");
  // Runs the program at modulePath with a full command line.
  int Run(const std::string& modulePath, const std::string& commandLine);

  // Makes the sandbox current for direct calls into the program, as the
  // program at modulePath; the test's end ends that process.
  void Enter(const std::string& modulePath);

  static constexpr char kSetupPath[] = "C:\\users\\user\\Downloads\\setup.exe";

  std::filesystem::path root_;
  std::unique_ptr<host::Sandbox> box_;
};

}  // namespace testing_support
