// Encode throughput, in input bytes per second, of the optimal section
// encoder on the shared benchmark samples, through the plain call and
// through one workspace kept for every iteration; each run also reports the
// section's size.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/sample_data.h"
#include "quarnel/encode.h"

namespace quarnel::bench {
namespace {

using Sample = std::vector<std::uint8_t> (*)(std::size_t);

void encodeSample(benchmark::State& state, Sample sample) {
  const std::vector<std::uint8_t> data = sample(sampleBytes);
  std::size_t sectionSize = 0;
  for (auto _ : state) {
    EncodedSection section = encodeSection(data);
    sectionSize = section.bytes.size();
    benchmark::DoNotOptimize(section.bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["section_bytes"] = static_cast<double>(sectionSize);
}

void encodeSampleInWorkspace(benchmark::State& state, Sample sample) {
  const std::vector<std::uint8_t> data = sample(sampleBytes);
  EncoderWorkspace workspace;
  std::size_t sectionSize = 0;
  for (auto _ : state) {
    const EncodedSectionView section = encodeSection(workspace, data);
    sectionSize = section.bytes.size();
    benchmark::DoNotOptimize(section.bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["section_bytes"] = static_cast<double>(sectionSize);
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

}  // namespace
}  // namespace quarnel::bench
