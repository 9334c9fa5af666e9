// qxpack lzhuf decode|encode: files in the published LZHUF file format.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files.h"
#include "payload/format.h"
#include "payload/lzhuf_decode.h"
#include "payload/lzhuf_encode.h"
#include "verbs.h"

namespace qxpack {
namespace {

struct Options {
  std::string in;
  std::string out;
  bool best = false;
};

// The decoded output, written to the file on a thread of its own while the
// decoder goes on: the decoder's pieces are gathered into one of two large
// buffers, and a full buffer is written while the other fills. The file is
// opened without cutting it short: the thread empties it before its first
// write, since emptying an existing file can wait on the file system (for
// the writeback of its old contents) longer than the decoder takes to fill
// a buffer.
class BackgroundWriter {
 public:
  explicit BackgroundWriter(std::FILE* file) : file_(file) {
    // A buffer is handed on once a piece takes it past kBuffer.
    for (auto& buffer : buffers_) buffer.reserve(kBuffer + lzhuf::OUTPUT_BLOCK);
    writer_ = std::thread([this] { Run(); });
  }
  ~BackgroundWriter() { Close(); }

  static void Sink(void* context, const uint8_t* data, uint32_t count) {
    static_cast<BackgroundWriter*>(context)->Add(data, count);
  }

  // Writes what is left and waits for it; false when a write failed.
  bool Close() {
    if (writer_.joinable()) {
      Hand(true);
      writer_.join();
    }
    return !failed_;
  }

 private:
  static constexpr size_t kBuffer = 1 << 18;

  void Add(const uint8_t* data, uint32_t count) {
    std::vector<uint8_t>& filling = buffers_[filling_];
    filling.insert(filling.end(), data, data + count);
    if (filling.size() >= kBuffer) Hand(false);
  }

  // Hands the filling buffer to the writer once it is done with the other.
  void Hand(bool last) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !full_; });
    full_ = true;
    last_ = last;
    changed_.notify_all();
    lock.unlock();
    filling_ ^= 1;
    buffers_[filling_].clear();
  }

  void Run() {
    // Only a regular file is emptied (a device or a pipe has nothing to cut).
    struct stat status;
    int fd = fileno(file_);
    if (fstat(fd, &status) != 0 || (S_ISREG(status.st_mode) && status.st_size != 0 && ftruncate(fd, 0) != 0)) {
      failed_ = true;
    }
    for (int turn = 0;; turn ^= 1) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return full_; });
      bool last = last_;
      lock.unlock();
      const std::vector<uint8_t>& full = buffers_[turn];
      if (!full.empty() && std::fwrite(full.data(), 1, full.size(), file_) != full.size()) failed_ = true;
      lock.lock();
      full_ = false;
      changed_.notify_all();
      if (last) return;
    }
  }

  std::FILE* file_;
  std::vector<uint8_t> buffers_[2];
  int filling_ = 0;
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool full_ = false;  // buffers_[filling_ ^ 1] waits for the writer
  bool last_ = false;
  bool failed_ = false;
};

void Decode(const Options& options) {
  std::vector<uint8_t> input = ReadWholeFile(options.in);
  if (input.size() < 4) {
    throw Failure(options.in + ": not an LZHUF file: " + std::to_string(input.size()) +
                  " bytes, shorter than its 4-byte length");
  }
  uint32_t declared = payload::ReadLe32(input.data());
  // Emptied by the writer (see BackgroundWriter).
  int fd = ::open(options.out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw Failure(options.out + ": cannot open for writing: " + std::strerror(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(::fdopen(fd, "wb"), std::fclose);
  if (!out) {
    std::string reason = std::strerror(errno);
    ::close(fd);
    throw Failure(options.out + ": cannot open for writing: " + reason);
  }
  std::setvbuf(out.get(), nullptr, _IONBF, 0);
  auto state = std::make_unique<lzhuf::DecoderState>();
  BackgroundWriter writer(out.get());
  lzhuf::Decode(*state, input.data() + 4, static_cast<uint32_t>(input.size() - 4), declared, BackgroundWriter::Sink,
                &writer);
  if (!writer.Close() || std::fflush(out.get()) != 0) throw Failure(options.out + ": write error (disk full?)");
}

void Encode(const Options& options) {
  std::vector<uint8_t> input = ReadWholeFile(options.in);
  if (input.size() > 0xFFFFFFFFu) throw Failure(options.in + ": larger than 4 GB, which the format cannot declare");
  WriteWholeFile(options.out, lzhuf::EncodeFile(input, options.best ? lzhuf::Level::Best : lzhuf::Level::Fast));
}

}  // namespace

void AddLzhufVerb(CLI::App& app, int* result) {
  auto* lzhuf = app.add_subcommand("lzhuf", "Encode or decode files in the published LZHUF file format");
  lzhuf->require_subcommand(1);
  lzhuf->footer("Example: qxpack lzhuf encode --best notes.txt notes.lzh && qxpack lzhuf decode notes.lzh notes.txt");
  auto options = std::make_shared<Options>();

  auto* decode = lzhuf->add_subcommand("decode", "Decode IN (4-byte length, then the code stream) into OUT");
  decode->add_option("IN", options->in, "LZHUF file to decode")->required();
  decode->add_option("OUT", options->out, "file to write")->required();
  decode->footer("Example: qxpack lzhuf decode notes.lzh notes.txt");
  decode->callback([options, result] {
    Decode(*options);
    *result = EXIT_OK;
  });

  auto* encode = lzhuf->add_subcommand("encode", "Encode IN into OUT in the published LZHUF file format");
  encode->add_option("IN", options->in, "file to encode")->required();
  encode->add_option("OUT", options->out, "LZHUF file to write")->required();
  encode->add_flag("--best", options->best, "spend more time for fewer bytes");
  encode->footer("Example: qxpack lzhuf encode --best notes.txt notes.lzh");
  encode->callback([options, result] {
    Encode(*options);
    *result = EXIT_OK;
  });
}

}  // namespace qxpack
