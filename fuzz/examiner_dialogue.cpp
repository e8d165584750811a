// Property: any file and any typed script give a dialogue that ends, saves only under fresh names.
//
// The whole examiner runs in process. The input is split as
//   byte 0       flags: bit 0 names the file on the command line (the first
//                line of the script becomes argv[1]); otherwise the script
//                types it at the prompt. Bit 1 adds an ignored extra argument.
//   bytes 1, 2   the length of the file to examine, big-endian (clamped)
//   then         the file's bytes, and all that follows is standard input.
// The file is served from memory under the name "in.dat" only. Output files
// go to a private folder made once per process; the name typed only picks
// one of a few fixed files there, so no run can touch anything outside it.
// Some names fail to open, so that the retry question is reached:
//   a name with '/'      cannot be opened (no such folder)
//   "in.dat"             is the file being examined, refused as the real one is
//   a name starting '-'  opens, but every write to it fails
// Checked on every run: the exit status and the closing line agree; the
// examined bytes are untouched; every name opened was typed by the script
// on a line of its own, each such line used at most once; no saved file
// exceeds the largest section.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "examiner/examiner_io.h"
#include "examiner/main_loop.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr const char* examinedName = "in.dat";
constexpr int outputSlots = 8;
constexpr std::size_t maxNameLength = 255;
constexpr off_t largestSection = 65535;

struct PrivateFolder {
  std::string path;
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quarnel-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("examiner_dialogue: mkdtemp");
      std::abort();
    }
    path = pattern;
  }
  ~PrivateFolder() {
    for (int slot = 0; slot <= outputSlots; ++slot) {
      ::unlink(slotPath(slot).c_str());
    }
    ::rmdir(path.c_str());
  }
  // Slot outputSlots is the file whose writes fail.
  std::string slotPath(int slot) const { return path + "/out" + std::to_string(slot); }
};

const PrivateFolder& privateFolder() {
  static const PrivateFolder folder;
  return folder;
}

std::string withoutCarriageReturns(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\r') {
      text.push_back(static_cast<char>(bytes[i]));
    }
  }
  return text;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool usable(const std::string& name) {
  return name.size() <= maxNameLength && name.find('\0') == std::string::npos;
}

std::uint32_t nameHash(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (const char c : name) {
    h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  return h;
}

// What one run did, gathered by the harness's ExaminerIo.
struct RunRecord {
  std::vector<std::uint8_t> file;  // the examined bytes, served read-only
  std::vector<std::string> typedLines;
  std::size_t nextTypedLine = 0;
  std::vector<std::string> openedInputs;
  std::vector<bool> slotUsed = std::vector<bool>(outputSlots + 1, false);
};

std::FILE* openInput(RunRecord& run, const std::string& name) {
  FUZZ_CHECK(usable(name));
  run.openedInputs.push_back(name);
  if (name != examinedName) {
    return nullptr;
  }
  // fmemopen wants a non-null buffer even for an empty file.
  static std::uint8_t empty = 0;
  void* bytes = run.file.empty() ? &empty : run.file.data();
  return ::fmemopen(bytes, run.file.size(), "rb");
}

int openOutput(RunRecord& run, const std::string& name, std::FILE* examined) {
  FUZZ_CHECK(usable(name));
  FUZZ_CHECK(examined != nullptr);
  // The name must be a line typed after every line that already gave a name.
  std::size_t line = run.nextTypedLine;
  while (line < run.typedLines.size() && run.typedLines[line] != name) {
    ++line;
  }
  FUZZ_CHECK(line < run.typedLines.size());
  run.nextTypedLine = line + 1;

  if (name == examinedName || name.find('/') != std::string::npos) {
    return -1;
  }
  const int slot = name[0] == '-' ? outputSlots : static_cast<int>(nameHash(name) % outputSlots);
  const int flags = slot == outputSlots ? O_RDONLY | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC;
  const int fd = ::open(privateFolder().slotPath(slot).c_str(), flags | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  run.slotUsed[static_cast<std::size_t>(slot)] = true;
  return fd;
}

bool endsWith(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

struct MemoryOut {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* stream = ::open_memstream(&bytes, &size);
  ~MemoryOut() { std::free(bytes); }
  std::string close() {
    std::fclose(stream);
    return {bytes, size};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) {
    return -1;
  }
  const std::uint8_t flags = data[0];
  const std::size_t fileSize =
      std::min<std::size_t>(static_cast<std::size_t>(data[1] << 8 | data[2]), size - 3);
  RunRecord run;
  run.file.assign(data + 3, data + 3 + fileSize);
  const std::uint8_t* script = data + 3 + fileSize;
  std::size_t scriptSize = size - 3 - fileSize;

  std::vector<std::string> arguments{"quarnel"};
  if ((flags & 1) != 0) {
    const void* lineEnd = std::memchr(script, '\n', scriptSize);
    const std::size_t nameLength =
        lineEnd != nullptr
            ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineEnd) - script)
            : scriptSize;
    arguments.emplace_back(reinterpret_cast<const char*>(script), nameLength);
    const std::size_t consumed = std::min(nameLength + 1, scriptSize);
    script += consumed;
    scriptSize -= consumed;
    if ((flags & 2) != 0) {
      arguments.emplace_back("extra");
    }
  }
  run.typedLines = splitLines(withoutCarriageReturns(script, scriptSize));
  const std::vector<std::uint8_t> original = run.file;

  // fmemopen wants a non-null buffer even for an empty script.
  std::vector<std::uint8_t> input(script, script + scriptSize);
  input.push_back(0);
  std::FILE* consoleIn = ::fmemopen(input.data(), scriptSize, "rb");
  FUZZ_CHECK(consoleIn != nullptr);
  MemoryOut consoleOut;
  FUZZ_CHECK(consoleOut.stream != nullptr);

  quarnel::ExaminerIo io{consoleIn, consoleOut.stream,
                         [&run](const std::string& name) { return openInput(run, name); },
                         [&run](const std::string& name, std::FILE* examined) {
                           return openOutput(run, name, examined);
                         }};
  std::vector<char*> argv;
  for (auto& a : arguments) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const int status = quarnel::runExaminer(static_cast<int>(arguments.size()), argv.data(), io);
  std::fclose(consoleIn);
  const std::string transcript = consoleOut.close();

  FUZZ_CHECK(status == 0 || status == 1);
  FUZZ_CHECK(endsWith(transcript, status == 0 ? "Goodbye!\n" : " cannot be opened, aborting...\n"));
  FUZZ_CHECK(run.openedInputs.size() <= 1);
  // The file opened is the one named, on the command line or on the first
  // typed line (an empty name when there is none).
  const std::string named = arguments.size() > 1     ? arguments[1]
                            : run.typedLines.empty() ? std::string()
                                                     : run.typedLines[0];
  if (usable(named)) {
    FUZZ_CHECK(run.openedInputs.size() == 1 && run.openedInputs[0] == named);
  }
  FUZZ_CHECK(status == 1 || (run.openedInputs.size() == 1 && run.openedInputs[0] == examinedName));
  FUZZ_CHECK(run.file == original);

  for (int slot = 0; slot <= outputSlots; ++slot) {
    if (!run.slotUsed[static_cast<std::size_t>(slot)]) {
      continue;
    }
    const std::string path = privateFolder().slotPath(slot);
    struct stat info {};
    FUZZ_CHECK(::stat(path.c_str(), &info) == 0);
    FUZZ_CHECK(info.st_size <= (slot == outputSlots ? 0 : largestSection));
    ::unlink(path.c_str());  // the next run starts with an empty folder
  }
  return 0;
}
