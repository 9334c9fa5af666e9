// Decoder throughput in process: the fast decoder against the literal one
// (bench/lzhuf_literal.*), both compiled into this program with the same
// compiler and flags, on files in the LZHUF file format (4-byte length, then
// the stream). Every file is first decoded by both and the outputs compared;
// then each round times one literal decode, one fast decode and another
// literal decode, and the figures are the fastest time of each and the
// median of the rounds' ratios.
//
//   decode_bench [--rounds N] FILE.lzh...     (bench/decode_speed.sh runs it)
//   decode_bench --only fast|literal FILE.lzh (one decode, for callgrind)
//
// Exit status 1 when the two decoders disagree on any file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lzhuf_literal.h"
#include "payload/lzhuf_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool ReadFile(const char* path, Bytes* out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

void Append(void* context, const uint8_t* data, uint32_t count) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), data, data + count);
}

// Reads the output as a file writer would, without the cost of one.
void Touch(void* context, const uint8_t* data, uint32_t count) {
  auto* sum = static_cast<uint32_t*>(context);
  if (count != 0) *sum += data[0] + data[count - 1];
}

struct Input {
  const uint8_t* stream;
  uint32_t streamLength;
  uint32_t declared;
};

struct Decoders {
  literal::State* literal = literal::NewState();
  std::unique_ptr<lzhuf::DecoderState> fast = std::make_unique<lzhuf::DecoderState>();
  ~Decoders() { literal::FreeState(literal); }

  void Literal(const Input& in, lzhuf::Sink sink, void* context) {
    literal::Decode(literal, in.stream, in.streamLength, in.declared, sink, context);
  }
  void Fast(const Input& in, lzhuf::Sink sink, void* context) {
    lzhuf::Decode(*fast, in.stream, in.streamLength, in.declared, sink, context);
  }
};

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

template <typename F>
double Time(F&& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return Milliseconds(std::chrono::steady_clock::now() - start);
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  const char* only = nullptr;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: decode_bench [--rounds N] [--only fast|literal] FILE.lzh...\n");
    return 2;
  }

  Decoders decoders;
  bool allEqual = true;
  if (only == nullptr) {
    std::printf("%-16s %10s %11s %11s %8s %8s %9s\n", "file", "bytes", "literal ms", "fast ms", "ratio",
                "median", "fast MB/s");
  }
  for (const char* path : files) {
    Bytes file;
    if (!ReadFile(path, &file) || file.size() < 4) {
      std::fprintf(stderr, "%s: cannot read an LZHUF file\n", path);
      return 2;
    }
    Input in{file.data() + 4, static_cast<uint32_t>(file.size() - 4),
             static_cast<uint32_t>(file[0] | file[1] << 8 | file[2] << 16 | static_cast<uint32_t>(file[3]) << 24)};
    uint32_t sum = 0;
    if (only != nullptr) {
      if (std::strcmp(only, "fast") == 0) {
        decoders.Fast(in, Touch, &sum);
      } else {
        decoders.Literal(in, Touch, &sum);
      }
      continue;
    }

    Bytes expected, got;
    decoders.Literal(in, Append, &expected);
    decoders.Fast(in, Append, &got);
    if (got != expected) {
      std::printf("%-16s the decoders disagree (literal %zu bytes, fast %zu)\n", BaseName(path), expected.size(),
                  got.size());
      allEqual = false;
      continue;
    }

    double bestLiteral = 1e300, bestFast = 1e300;
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
      double before = Time([&] { decoders.Literal(in, Touch, &sum); });
      double fast = Time([&] { decoders.Fast(in, Touch, &sum); });
      double after = Time([&] { decoders.Literal(in, Touch, &sum); });
      bestLiteral = std::min({bestLiteral, before, after});
      bestFast = std::min(bestFast, fast);
      ratios.push_back((before + after) / 2 / fast);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-16s %10zu %11.3f %11.3f %7.2fx %7.2fx %9.1f\n", BaseName(path), expected.size(), bestLiteral,
                bestFast, bestLiteral / bestFast, ratios[ratios.size() / 2],
                static_cast<double>(expected.size()) / 1e3 / bestFast);
  }
  return allEqual ? 0 : 1;
}
