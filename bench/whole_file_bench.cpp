// Whole-file speed of the real quarnel-pack binary: `test` on a file of about
// 100 MB of content in sections, at 1, 2, 4 and all threads, beside
// `zstd -t` on the same content with every block compressed on its own by
// `zstd -19` (one frame per block, frames concatenated); and `create` on a
// few megabytes of the same blocks at 1, 2, 4 and all threads. Throughput is
// in bytes of content per second, so the runs compare directly.
//
// The inputs are built on the first run (deterministic, from
// bench/sample_data.h) and kept in the build folder, so reruns start at once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/sample_data.h"
#include "quarnel/encode.h"

extern char** environ;

namespace quarnel::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t blockCount = 1600;     // 1600 blocks of 65000 bytes: 104 MB of content
constexpr std::size_t createBlocks = 64;     // the inputs of the create runs: 4.2 MB
constexpr std::size_t smallFileBlocks = 31;  // a file of about 1 MB, for comparing peak memory

const fs::path cacheDir = QUARNEL_BENCH_CACHE_DIR;
const fs::path sectionsPath = cacheDir / "sections-v1.dat";
const fs::path smallSectionsPath = cacheDir / "sections-1mb-v1.dat";
const fs::path framesPath = cacheDir / "frames-zstd19-v1.zst";
const fs::path blocksDir = cacheDir / "blocks-v1";

fs::path blockPath(std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "%04zu.bin", i);
  return blocksDir / name;
}

// Runs a program (looked up on PATH) with its output thrown away; returns its
// exit status, or -1 when it could not be run or did not exit.
int runQuietly(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// Block i of the content: alternately a slice of a long text and of a long
// binary sample, so that no two blocks are alike.
std::vector<std::vector<std::uint8_t>> makeBlocks() {
  const std::size_t half = (blockCount + 1) / 2 * sampleBytes;
  const std::vector<std::uint8_t> text = textSample(half);
  const std::vector<std::uint8_t> binary = binarySample(half);
  std::vector<std::vector<std::uint8_t>> blocks(blockCount);
  for (std::size_t i = 0; i < blockCount; ++i) {
    const std::vector<std::uint8_t>& from = i % 2 == 0 ? text : binary;
    const auto start = from.begin() + static_cast<std::ptrdiff_t>(i / 2 * sampleBytes);
    blocks[i].assign(start, start + static_cast<std::ptrdiff_t>(sampleBytes));
  }
  return blocks;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  const fs::path temp = path.string() + ".tmp";
  std::ofstream(temp, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  fs::rename(temp, path);
}

unsigned allThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

// Runs job(i) for i in [0, count) on every core.
template <typename Job>
void onEveryCore(std::size_t count, Job job) {
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < allThreads(); ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < count; i += allThreads()) {
        job(i);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

bool buildSectionFiles(const std::vector<std::vector<std::uint8_t>>& blocks) {
  std::vector<std::vector<std::uint8_t>> sections(blocks.size());
  onEveryCore(blocks.size(), [&](std::size_t i) { sections[i] = encodeSection(blocks[i]).bytes; });
  std::vector<std::uint8_t> file;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].empty()) {
      return false;
    }
    file.insert(file.end(), sections[i].begin(), sections[i].end());
    if (i + 1 == smallFileBlocks) {
      writeFile(smallSectionsPath, file);
    }
  }
  writeFile(sectionsPath, file);
  return true;
}

// Every block to its own file, zstd -19 on each (one frame per block), the
// frames concatenated in block order. Only the create inputs are kept.
bool buildFramesFile(const std::vector<std::vector<std::uint8_t>>& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    writeFile(blockPath(i), blocks[i]);
  }
  const std::size_t jobs = allThreads();
  std::vector<int> statuses(jobs, -1);
  onEveryCore(jobs, [&](std::size_t job) {
    std::vector<std::string> command = {"zstd", "-19", "-q", "-f"};
    for (std::size_t i = job; i < blocks.size(); i += jobs) {
      command.push_back(blockPath(i).string());
    }
    statuses[job] = runQuietly(command);
  });
  std::vector<std::uint8_t> frames;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const fs::path frame = blockPath(i).string() + ".zst";
    std::ifstream in(frame, std::ios::binary);
    frames.insert(frames.end(), std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>());
    fs::remove(frame);
    if (i >= createBlocks) {
      fs::remove(blockPath(i));
    }
  }
  for (int status : statuses) {
    if (status != 0) {
      return false;
    }
  }
  writeFile(framesPath, frames);
  return true;
}

struct Inputs {
  bool ready = false;
  std::string problem;
};

const Inputs& inputs() {
  static const Inputs built = [] {
    Inputs result;
    const bool cached = fs::exists(sectionsPath) && fs::exists(smallSectionsPath) &&
                        fs::exists(framesPath) && fs::exists(blockPath(createBlocks - 1));
    if (!cached) {
      std::fprintf(stderr, "building the whole-file inputs in %s ...\n", cacheDir.c_str());
      fs::create_directories(blocksDir);
      const auto blocks = makeBlocks();
      if (!buildSectionFiles(blocks)) {
        result.problem = "a block did not encode";
        return result;
      }
      if (!buildFramesFile(blocks)) {
        result.problem = "zstd -19 failed (is zstd installed?)";
        return result;
      }
    }
    result.ready = true;
    return result;
  }();
  return built;
}

void finish(benchmark::State& state, std::size_t contentBytes, const fs::path& file) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(contentBytes));
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

void runEach(benchmark::State& state, const std::vector<std::string>& command) {
  for (auto _ : state) {
    if (runQuietly(command) != 0) {
      state.SkipWithError((command[0] + " did not exit with status 0").c_str());
      break;
    }
  }
}

void packTest(benchmark::State& state) {
  if (!inputs().ready) {
    state.SkipWithError(inputs().problem.c_str());
    return;
  }
  runEach(state,
          {QUARNEL_PACK_PATH, "test", "-T", std::to_string(state.range(0)), sectionsPath.string()});
  finish(state, blockCount * sampleBytes, sectionsPath);
}

void zstdTest(benchmark::State& state) {
  if (!inputs().ready) {
    state.SkipWithError(inputs().problem.c_str());
    return;
  }
  runEach(state, {"zstd", "-t", "-q", framesPath.string()});
  finish(state, blockCount * sampleBytes, framesPath);
}

void packCreate(benchmark::State& state) {
  if (!inputs().ready) {
    state.SkipWithError(inputs().problem.c_str());
    return;
  }
  const fs::path out = cacheDir / "created.dat";
  std::vector<std::string> command = {
      QUARNEL_PACK_PATH, "create", "-f", "-q", "-T", std::to_string(state.range(0)), out.string()};
  for (std::size_t i = 0; i < createBlocks; ++i) {
    command.push_back(blockPath(i).string());
  }
  runEach(state, command);
  finish(state, createBlocks * sampleBytes, out);
}

void threadCounts(benchmark::internal::Benchmark* b) {
  for (unsigned n : {1u, 2u, 4u}) {
    if (n < allThreads()) {
      b->Arg(n);
    }
  }
  b->Arg(allThreads());
}

BENCHMARK(packTest)
    ->ArgName("threads")
    ->Apply(threadCounts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(zstdTest)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(packCreate)
    ->ArgName("threads")
    ->Apply(threadCounts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel::bench
