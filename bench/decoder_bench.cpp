// Decode throughput, in bytes of output per second: the bit-at-a-time
// reference decoder and the fast decoder on one section each of text,
// binary, random and highly repetitive data (the shared samples), beside
// memcpy of the same size, the physical limit of a decoder that writes its
// output once. Each decoding is checked against the sample before its
// figure is reported.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/sample_data.h"
#include "codec/fast_decoder.h"
#include "codec/section_decoder.h"
#include "quarnel/encode.h"
#include "quarnel/section_header.h"

namespace quarnel::bench {
namespace {

using Decoder = DecodeResult (*)(const std::uint8_t*, std::uint8_t*, std::uint8_t, std::int32_t,
                                 std::int32_t);
using Sample = std::vector<std::uint8_t> (*)(std::size_t);

struct Section {
  std::vector<std::uint8_t> data;  // what the section decodes to
  std::vector<std::uint8_t> stream;
  std::uint8_t ch = 0;
};

Section encodedSample(Sample sample) {
  Section s;
  s.data = sample(sampleBytes);
  const EncodedSection encoded = encodeSection(s.data);
  if (encoded.status == EncodeStatus::ok) {
    s.ch = headerFromBytes(std::span(encoded.bytes).first<sectionHeaderSize>()).ch;
    s.stream.assign(encoded.bytes.begin() + sectionHeaderSize, encoded.bytes.end());
  }
  return s;
}

void decodeThroughput(benchmark::State& state, Decoder decoder, Sample sample) {
  const Section section = encodedSample(sample);
  if (section.stream.empty()) {
    state.SkipWithError("the sample did not encode");
    return;
  }
  std::vector<std::uint8_t> output(section.data.size());
  const auto length = static_cast<std::int32_t>(section.stream.size());
  const auto size = static_cast<std::int32_t>(output.size());
  for (auto _ : state) {
    const DecodeResult result =
        decoder(section.stream.data(), output.data(), section.ch, length, size);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  if (output != section.data) {
    state.SkipWithError("the decoder gave other bytes than were encoded");
    return;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
  state.counters["stream_bits_per_byte"] =
      8.0 * static_cast<double>(section.stream.size()) / static_cast<double>(section.data.size());
}

void copyThroughput(benchmark::State& state) {
  const std::vector<std::uint8_t> data = randomSample(sampleBytes);
  std::vector<std::uint8_t> output(data.size());
  for (auto _ : state) {
    std::memcpy(output.data(), data.data(), data.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.size()));
}

// Named decode/<kind>/<decoder>, so the two decoders of a kind sit side by
// side in the output.
const bool registered = [] {
  const struct {
    const char* name;
    Sample sample;
  } kinds[] = {{"text", textSample},
               {"binary", binarySample},
               {"random", randomSample},
               {"repetitive", repetitiveSample}};
  for (const auto& kind : kinds) {
    const std::string prefix = std::string("decode/") + kind.name;
    benchmark::RegisterBenchmark((prefix + "/reference").c_str(), decodeThroughput,
                                 decodeSectionChecked, kind.sample);
    benchmark::RegisterBenchmark((prefix + "/fast").c_str(), decodeThroughput, decodeSectionFast,
                                 kind.sample);
  }
  benchmark::RegisterBenchmark("memcpy", copyThroughput);
  return true;
}();

}  // namespace
}  // namespace quarnel::bench

BENCHMARK_MAIN();
