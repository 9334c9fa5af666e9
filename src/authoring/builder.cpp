#include "authoring/builder.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <numeric>
#include <thread>

#include "authoring/dos_stamp.h"
#include "authoring/setup_file.h"
#include "authoring/stored_names.h"
#include "payload/format.h"
#include "payload/pe_image.h"
#include "payload/record_writer.h"

namespace authoring {
namespace fs = std::filesystem;
namespace {

constexpr uint64_t kLargest = 0xFFFFFFFFu;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) throw AuthoringError(path.string() + ": is a directory; give the files in it");
  uint64_t size = fs::file_size(path, error);
  if (error) throw AuthoringError(path.string() + ": cannot be read: " + error.message() + "; check the path");
  if (size > kLargest) throw AuthoringError(path.string() + ": larger than 4 GB, which a record cannot hold");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AuthoringError(path.string() + ": cannot open for reading: " + std::strerror(errno));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (static_cast<uint64_t>(in.gcount()) != size) throw AuthoringError(path.string() + ": read error (did it change?)");
  return bytes;
}

}  // namespace

void CheckPlanNames(const BuildPlan& plan) {
  for (const PackInput* input : {&plan.script, &plan.license}) {
    if (input->storedName.size() > payload::MAX_NAME_LENGTH) {
      throw AuthoringError(input->source + ": its name is longer than 255 bytes; rename it");
    }
  }
  std::vector<std::string> names;
  for (const PackInput& file : plan.files) {
    if (file.storedName.size() > payload::MAX_NAME_LENGTH) {
      throw AuthoringError(file.source + ": stored as \"" + file.storedName + "\", " +
                           std::to_string(file.storedName.size()) +
                           " bytes; records hold names of 255 bytes at most: shorten the path below --root");
    }
    names.push_back(file.storedName);
  }
  std::vector<NameSetProblem> problems = StoredNameSetProblems(names);
  if (!problems.empty()) {
    const PackInput& file = plan.files[problems.front().index];
    throw AuthoringError(file.source + ": stored as \"" + file.storedName + "\": " + problems.front().message);
  }
}

std::vector<Diagnostic> LintPlan(const BuildPlan& plan) {
  std::vector<std::string> names;
  for (const PackInput& file : plan.files) names.push_back(file.storedName);
  std::string text(plan.script.data.begin(), plan.script.data.end());
  return LintScript(text, LintContext{names.size(), names});
}

namespace {

// Encodes every input, the largest first, on the given number of workers;
// reports the progress from the calling thread meanwhile.
std::vector<std::vector<uint8_t>> EncodeAll(const std::vector<const PackInput*>& inputs, lzhuf::Level level,
                                            unsigned workers, const BuildProgress& progress) {
  std::vector<size_t> order(inputs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return inputs[a]->data.size() > inputs[b]->data.size(); });
  uint64_t total = 0;
  for (const PackInput* input : inputs) total += input->data.size();

  std::vector<std::vector<uint8_t>> streams(inputs.size());
  std::vector<std::exception_ptr> failures(inputs.size());
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  const size_t threadCount = std::clamp<size_t>(workers, 1, std::max<size_t>(inputs.size(), 1));
  size_t running = threadCount;
  auto work = [&] {
    for (size_t k = next.fetch_add(1); k < order.size(); k = next.fetch_add(1)) {
      size_t i = order[k];
      try {
        // A record larger than a worker's share of the whole would hold up
        // the end: at the best level it searches for matches on a thread of
        // its own.
        unsigned threads = workers > 1 && inputs[i]->data.size() > total / workers ? 2 : 1;
        streams[i] = lzhuf::EncodeStream(inputs[i]->data, level, &done, threads);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) finished.notify_all();
  };
  std::vector<std::thread> threads;
  for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(work);
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return running == 0; })) {
      if (progress) progress(BuildStatus{done.load(), total, false});
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (progress) progress(BuildStatus{total, total, true});
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return streams;
}

}  // namespace

std::vector<uint8_t> BuildSetup(const BuildPlan& plan, std::vector<PackedSummary>* summary,
                                const BuildProgress& progress) {
  CheckPlanNames(plan);
  std::vector<const PackInput*> inputs = {&plan.script, &plan.license};
  for (const PackInput& file : plan.files) inputs.push_back(&file);
  for (const PackInput* input : inputs) {
    if (input->data.size() > kLargest) throw AuthoringError(input->source + ": larger than 4 GB, which a record cannot hold");
  }

  std::vector<std::vector<uint8_t>> streams = EncodeAll(inputs, plan.level, plan.workers, progress);
  std::vector<uint8_t> out = plan.stub;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const PackInput& input = *inputs[i];
    const std::vector<uint8_t>& stream = streams[i];
    payload::RecordHeader header{input.storedName, input.fatDate, input.fatTime, input.attributes,
                                 static_cast<uint32_t>(input.data.size())};
    if (out.size() + payload::StreamOffset(static_cast<uint32_t>(input.storedName.size())) + stream.size() > kLargest) {
      throw AuthoringError(input.source + ": with it the setup file grows past 4 GB, which the stub cannot read");
    }
    std::vector<uint8_t> record = payload::ComposeRecord(header, stream);
    out.insert(out.end(), record.begin(), record.end());
    if (summary != nullptr) summary->push_back({input.storedName, input.data.size(), stream.size()});
  }
  return out;
}

std::string StoredNameFor(const fs::path& file, const std::optional<fs::path>& root) {
  fs::path absolute = fs::absolute(file).lexically_normal();
  fs::path relative = absolute.filename();
  if (root) {
    fs::path base = fs::absolute(*root).lexically_normal();
    if (!base.has_filename()) base = base.parent_path();
    relative = absolute.lexically_relative(base);
    if (relative.empty() || *relative.begin() == ".." || relative == ".") {
      throw AuthoringError(file.string() + ": not below --root " + root->string() +
                           "; give files inside the root, or a root that holds them");
    }
  }
  std::string name;
  for (const fs::path& part : relative) {
    if (!name.empty()) name += '\\';
    name += part.string();
  }
  return name;
}

std::optional<std::time_t> SourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == 0) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long seconds = std::strtoll(text, &end, 10);
  if (*end != 0 || errno != 0 || seconds < 0 || *text < '0' || *text > '9') {
    throw AuthoringError(std::string("SOURCE_DATE_EPOCH=") + text +
                         ": not a number of seconds since 1970; set it to one (date +%s) or unset it");
  }
  return static_cast<std::time_t>(seconds);
}

PackInput ReadPackInput(const fs::path& file, std::string storedName, bool plainArchive) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) {
    throw AuthoringError(file.string() + ": cannot be read: " + std::strerror(errno) + "; check the path");
  }
  PackInput input;
  input.source = file.string();
  input.storedName = std::move(storedName);
  input.data = ReadBytes(file);
  std::time_t modified = status.st_mtime;
  if (std::optional<std::time_t> epoch = SourceDateEpoch(); epoch && modified > *epoch) modified = *epoch;
  DosStamp stamp = DosStampFromUtc(modified);
  input.fatDate = stamp.fatDate;
  input.fatTime = stamp.fatTime;
  input.attributes = payload::DOS_ARCHIVE;
  if (!plainArchive && (status.st_mode & S_IWUSR) == 0) input.attributes |= payload::DOS_READONLY;
  return input;
}

std::vector<uint8_t> ReadStub(const fs::path& stub, bool replacePayload) {
  std::vector<uint8_t> bytes = ReadBytes(stub);
  std::optional<payload::ImageLayout> layout = ImageLayoutOf(bytes);
  if (!layout) throw AuthoringError(stub.string() + ": not a PE program; give --stub the built qxsetup.exe");
  const payload::ImageLayout image = *layout;
  uint32_t size = image.stubSize;
  if (size > bytes.size()) {
    throw AuthoringError(stub.string() + ": cut short: its headers say " + std::to_string(size) + " bytes, it has " +
                         std::to_string(bytes.size()) + "; rebuild it");
  }
  if (size < bytes.size() && !replacePayload) {
    std::string what = image.Signed() ? " bytes follow its program (it is signed: sign the setup file after building "
                                        "instead, with qxpack sign)"
                                      : " bytes follow its program (a payload already appended?)";
    throw AuthoringError(stub.string() + ": " + std::to_string(bytes.size() - size) + what +
                         "; give the plain qxsetup.exe, or --replace-payload to use only its first " +
                         std::to_string(size) + " bytes");
  }
  bytes.resize(size);
  if (image.Signed()) {
    // Its signature cannot cover the new payload, and the stub would take a
    // certificate table named in its headers for the payload's end.
    payload::ClearSigningFields(image, bytes.data(), 0, size);
    if (image.checksum != 0) {
      payload::WriteLe32(bytes.data() + image.checksumAt,
                         payload::ChecksumFinish(payload::ChecksumAdd(0, bytes.data(), size, 0), size));
    }
  }
  return bytes;
}

std::vector<fs::path> StubCandidates(const fs::path& toolDirectory) {
  return {toolDirectory / "qxsetup.exe", toolDirectory / ".." / "share" / "qxsetup" / "qxsetup.exe",
          toolDirectory / ".." / ".." / "win32" / "bin" / "qxsetup.exe"};
}

}  // namespace authoring
