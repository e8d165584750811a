// Encode throughput, in input bytes per second, of the optimal section
// encoder on the shared benchmark samples, through the plain call and
// through one workspace kept for every iteration, and on real content of
// each kind (16 blocks of 65535 bytes, one section each, in one workspace)
// beside the zstd library at level 19 on the same blocks, each block a
// frame of its own, one thread; each run also reports the size of what it
// wrote.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <vector>

#include "bench/real_content.h"
#include "bench/sample_data.h"
#include "quarnel/encode.h"

namespace quarnel::bench {
namespace {

using Sample = std::vector<std::uint8_t> (*)(std::size_t);

// The input is generated before the timed loop, so only encoding is measured. The result lives
// inside the loop body, so destroying it counts towards each iteration's time.
void encodeSample(benchmark::State& state, Sample sample) {
  const std::vector<std::uint8_t> data = sample(sampleBytes);
  // Declared outside the loop so that the size from the last iteration is still there for the
  // counter below.
  std::size_t sectionSize = 0;
  for (auto _ : state) {
    EncodedSection section = encodeSection(data);
    sectionSize = section.bytes.size();
    // Apart from its size the result goes unused, so this keeps the compiler from dropping the
    // work that writes the bytes.
    benchmark::DoNotOptimize(section.bytes.data());
  }
  // This counts input, not output: 100 iterations over a 65000-byte sample report 6,500,000 bytes,
  // which the library divides by the elapsed time.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["section_bytes"] = static_cast<double>(sectionSize);
}

// Differs from encodeSample only in the workspace, which is built once before timing starts.
// Comparing the two under the same sample name shows what keeping it saves.
void encodeSampleInWorkspace(benchmark::State& state, Sample sample) {
  const std::vector<std::uint8_t> data = sample(sampleBytes);
  EncoderWorkspace workspace;
  std::size_t sectionSize = 0;
  for (auto _ : state) {
    const EncodedSectionView section = encodeSection(workspace, data);
    // The size is read at once, before the next iteration hands the same workspace to the encoder
    // again.
    sectionSize = section.bytes.size();
    benchmark::DoNotOptimize(section.bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["section_bytes"] = static_cast<double>(sectionSize);
}

// An upper bound: 16 * 65535 asks for 1,048,560 bytes, and a machine with less content of a kind
// gives fewer blocks.
constexpr std::size_t realBlocks = 16;

// One iteration encodes every block in order, so the reported time is for the whole set and not
// for one section.
void encodeRealContent(benchmark::State& state, ContentKind kind) {
  const std::vector<Bytes> blocks = blocksOf(realContent(kind, realBlocks * blockBytes));
  if (blocks.empty()) {
    state.SkipWithError("no content of this kind on this machine");
    return;
  }
  EncoderWorkspace workspace;
  std::size_t sectionBytes = 0;
  for (auto _ : state) {
    // Starts again on each pass, so the counter gives the total for one pass however many
    // iterations run.
    sectionBytes = 0;
    for (const Bytes& block : blocks) {
      const EncodedSectionView section = encodeSection(workspace, block);
      sectionBytes += section.bytes.size();
      benchmark::DoNotOptimize(section.bytes.data());
    }
  }
  // blocksOf yields only blocks of exactly blockBytes, so this product is the true input size of a
  // pass.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(blocks.size() * blockBytes));
  state.counters["section_bytes"] = static_cast<double>(sectionBytes);
}

void zstd19RealContent(benchmark::State& state, ContentKind kind) {
  const std::vector<Bytes> blocks = blocksOf(realContent(kind, realBlocks * blockBytes));
  ZSTD_CCtx* const context = ZSTD_createCCtx();
  if (blocks.empty() || context == nullptr) {
    state.SkipWithError("no content of this kind on this machine");
    // ZSTD_freeCCtx accepts null, so this exit serves both a missing context and missing content.
    ZSTD_freeCCtx(context);
    return;
  }
  // The level stays set in the context, while each ZSTD_compress2 call below starts a new frame,
  // so setting it once is enough.
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 19);
  // Sized for the worst case of one block, so the same buffer takes each frame in turn.
  Bytes frame(ZSTD_compressBound(blockBytes));
  std::size_t frameBytes = 0;
  for (auto _ : state) {
    frameBytes = 0;
    for (const Bytes& block : blocks) {
      const std::size_t size =
          ZSTD_compress2(context, frame.data(), frame.size(), block.data(), block.size());
      // zstd returns errors as very large size_t values, which would ruin the sum if added, so a
      // failed block adds 0.
      frameBytes += ZSTD_isError(size) ? 0 : size;
      benchmark::DoNotOptimize(frame.data());
    }
  }
  ZSTD_freeCCtx(context);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(blocks.size() * blockBytes));
  state.counters["frame_bytes"] = static_cast<double>(frameBytes);
}

BENCHMARK_CAPTURE(encodeSample, text, textSample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeSample, binary, binarySample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeSample, random, randomSample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeSample, repetitive, repetitiveSample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeSampleInWorkspace, text, textSample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeSampleInWorkspace, binary, binarySample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeSampleInWorkspace, random, randomSample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeSampleInWorkspace, repetitive, repetitiveSample)
    ->Unit(benchmark::kMillisecond);
// The middle argument only names the run. It matches the text kindName gives for the kind, and the
// zstd19RealContent entries use the same names for the same blocks.
BENCHMARK_CAPTURE(encodeRealContent, manpages, ContentKind::manualPages)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeRealContent, headers, ContentKind::headers)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeRealContent, code, ContentKind::machineCode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeRealContent, licences, ContentKind::licences)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zstd19RealContent, manpages, ContentKind::manualPages)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zstd19RealContent, headers, ContentKind::headers)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zstd19RealContent, code, ContentKind::machineCode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zstd19RealContent, licences, ContentKind::licences)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel::bench
