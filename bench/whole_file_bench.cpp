// Whole-process speed of the real quarnel-pack binary on real content
// (bench/real_content.h: manual pages, C headers, machine code and licence
// texts, up to 128 MB of each kind, cut into 65535-byte blocks; a block that
// fits no section is left out):
// - `test` on one file of all the blocks (about 400 MB of content) at 1, 2,
//   4, 8 and all threads, beside `lz4 -t` and `zstd -t` on the same blocks,
//   each compressed on its own as one frame (lz4 at HC level 12, zstd at
//   level 19, both with their content checksums, as their tools write
//   them), the frames concatenated in block order;
// - `create` on the first 1600 blocks (105 MB) as 1600 input files, at 1, 2,
//   4, 8 and all threads.
// Throughput is in bytes of content per second, so the runs compare
// directly; scripts/bench.sh prints their ratios. The inputs are built on
// the first run (the same on every run on a machine) and kept in the build
// folder, so reruns start at once.
#include <benchmark/benchmark.h>
#include <lz4frame.h>
#include <lz4hc.h>
#include <zstd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/machine_class.h"
#include "bench/real_content.h"
#include "quarnel/encode.h"

namespace quarnel::bench {
namespace {

constexpr std::size_t bytesPerKind = 128'000'000;
constexpr std::size_t createBlocks = 1600;
constexpr std::size_t smallFileBlocks = 16;  // a file of about 1 MB, for comparing peak memory

const fs::path cacheDir = QUARNEL_BENCH_CACHE_DIR;
const fs::path sectionsPath = cacheDir / "sections-real-v2.dat";
const fs::path smallSectionsPath = cacheDir / "sections-1mb-real-v2.dat";
const fs::path zstdPath = cacheDir / "frames-zstd19-real-v2.zst";
const fs::path lz4Path = cacheDir / "frames-lz4hc12-real-v2.lz4";
const fs::path blocksDir = cacheDir / "create-blocks-real-v2";
const fs::path readyPath = cacheDir / "ready-real-v2";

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

void append(std::ofstream& out, const Bytes& bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

struct Frames {
  Bytes section, zstd, lz4;
};

Frames compressBlock(const Bytes& block) {
  Frames f;
  f.section = encodeSection(block).bytes;
  f.zstd.resize(ZSTD_compressBound(block.size()));
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 19);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  const std::size_t zstdSize =
      ZSTD_compress2(context, f.zstd.data(), f.zstd.size(), block.data(), block.size());
  ZSTD_freeCCtx(context);
  f.zstd.resize(ZSTD_isError(zstdSize) ? 0 : zstdSize);
  LZ4F_preferences_t preferences{};
  preferences.compressionLevel = 12;
  preferences.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
  preferences.frameInfo.contentSize = block.size();
  f.lz4.resize(LZ4F_compressFrameBound(block.size(), &preferences));
  const std::size_t lz4Size =
      LZ4F_compressFrame(f.lz4.data(), f.lz4.size(), block.data(), block.size(), &preferences);
  f.lz4.resize(LZ4F_isError(lz4Size) ? 0 : lz4Size);
  return f;
}

// Compresses the blocks on half the cores, a batch at a time, and appends
// them to the three files in block order; the first createBlocks become the
// create inputs. A block that fits no section (incompressible) is left out of
// every file. Returns the blocks kept.
std::size_t buildFiles(const std::vector<Bytes>& blocks) {
  std::ofstream sections(sectionsPath, std::ios::binary);
  std::ofstream small(smallSectionsPath, std::ios::binary);
  std::ofstream zstd(zstdPath, std::ios::binary);
  std::ofstream lz4(lz4Path, std::ios::binary);
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency() / 2);
  constexpr std::size_t batch = 256;
  std::size_t kept = 0;
  for (std::size_t first = 0; first < blocks.size(); first += batch) {
    const std::size_t count = std::min(batch, blocks.size() - first);
    std::vector<Frames> frames(count);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] {
        for (std::size_t i = w; i < count; i += workers) {
          frames[i] = compressBlock(blocks[first + i]);
        }
      });
    }
    for (std::thread& t : threads) {
      t.join();
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (frames[i].section.empty() || frames[i].zstd.empty() || frames[i].lz4.empty()) {
        continue;
      }
      append(sections, frames[i].section);
      if (kept < smallFileBlocks) {
        append(small, frames[i].section);
      }
      if (kept < createBlocks) {
        std::ofstream block(blockPath(kept), std::ios::binary);
        append(block, blocks[first + i]);
      }
      append(zstd, frames[i].zstd);
      append(lz4, frames[i].lz4);
      ++kept;
    }
  }
  const bool good = sections.good() && small.good() && zstd.good() && lz4.good();
  return good ? kept : 0;
}

struct Inputs {
  bool ready = false;
  std::string problem;
  std::size_t contentBytes = 0;
};

const Inputs& inputs() {
  static const Inputs built = [] {
    Inputs result;
    std::ifstream ready(readyPath);
    if (ready >> result.contentBytes && result.contentBytes > 0) {
      result.ready = true;
      return result;
    }
    std::fprintf(stderr, "building the whole-file inputs in %s ...\n", cacheDir.c_str());
    fs::create_directories(blocksDir);
    std::vector<Bytes> blocks;
    for (ContentKind kind : {ContentKind::manualPages, ContentKind::headers,
                             ContentKind::machineCode, ContentKind::licences}) {
      // Blocks of the kinds in turn, so that the first 1600 (the create
      // input) hold every kind as well.
      std::vector<Bytes> some = blocksOf(realContent(kind, bytesPerKind));
      std::vector<Bytes> merged;
      for (std::size_t i = 0; i < std::max(blocks.size(), some.size()); ++i) {
        if (i < blocks.size()) {
          merged.push_back(std::move(blocks[i]));
        }
        if (i < some.size()) {
          merged.push_back(std::move(some[i]));
        }
      }
      blocks = std::move(merged);
    }
    const std::size_t kept = buildFiles(blocks);
    if (kept < createBlocks) {
      result.problem = "too little content on this machine, or a file could not be written";
      return result;
    }
    result.contentBytes = kept * blockBytes;
    std::ofstream(readyPath) << result.contentBytes << '\n';
    result.ready = true;
    return result;
  }();
  return built;
}

void runEach(benchmark::State& state, const std::vector<std::string>& command,
             std::size_t contentBytes, const fs::path& file) {
  if (!inputs().ready) {
    state.SkipWithError(inputs().problem.c_str());
    return;
  }
  for (auto _ : state) {
    if (runQuietly(command) != 0) {
      state.SkipWithError((command[0] + " did not exit with status 0").c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(contentBytes));
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

void packTest(benchmark::State& state) {
  runEach(state,
          {QUARNEL_PACK_PATH, "test", "-q", "-T", std::to_string(state.range(0)),
           sectionsPath.string()},
          inputs().contentBytes, sectionsPath);
}

void lz4Test(benchmark::State& state) {
  runEach(state, {"lz4", "-t", "-q", lz4Path.string()}, inputs().contentBytes, lz4Path);
}

void zstdTest(benchmark::State& state) {
  runEach(state, {"zstd", "-t", "-q", zstdPath.string()}, inputs().contentBytes, zstdPath);
}

// The whole payload to standard output (/dev/null here), as a pipeline
// that unpacks a file would take it.
void packExtract(benchmark::State& state) {
  runEach(state, {QUARNEL_PACK_PATH, "extract", "-c", "-q", "-T", "1", sectionsPath.string()},
          inputs().contentBytes, sectionsPath);
}

void lz4Decompress(benchmark::State& state) {
  runEach(state, {"lz4", "-dc", "-q", lz4Path.string()}, inputs().contentBytes, lz4Path);
}

void zstdDecompress(benchmark::State& state) {
  runEach(state, {"zstd", "-dc", "-q", zstdPath.string()}, inputs().contentBytes, zstdPath);
}

void packCreate(benchmark::State& state) {
  const fs::path out = cacheDir / "created.dat";
  std::vector<std::string> command = {
      QUARNEL_PACK_PATH, "create", "-f", "-q", "-T", std::to_string(state.range(0)), out.string()};
  for (std::size_t i = 0; i < createBlocks; ++i) {
    command.push_back(blockPath(i).string());
  }
  runEach(state, command, createBlocks * blockBytes, out);
}

void threadCounts(benchmark::internal::Benchmark* b) {
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned n : {1u, 2u, 4u, 8u}) {
    if (n < all) {
      b->Arg(n);
    }
  }
  b->Arg(all);
}

BENCHMARK(packTest)
    ->ArgName("threads")
    ->Apply(threadCounts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(lz4Test)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(zstdTest)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(packExtract)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(lz4Decompress)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(zstdDecompress)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(packCreate)
    ->ArgName("threads")
    ->Apply(threadCounts)
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// benchmark_main gives the program its main; the class goes into the report
// before it runs.
const bool classInContext = [] {
  addMachineClassContext();
  return true;
}();

}  // namespace
}  // namespace quarnel::bench
