// Running another program for qxpack: no shell, arguments passed as they are.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qxpack {

struct ProcessResult {
  int exitCode;        // the program's exit code; 128 + N when signal N ended it
  std::string output;  // its standard output and standard error, interleaved
};

// The program's path when it is found along PATH (or the name holds a "/").
std::optional<std::string> FindProgram(const std::string& name);

// Runs program with the arguments, feeding input to its standard input and
// collecting what it writes. Throws Failure when it cannot be started.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = "");

}  // namespace qxpack
