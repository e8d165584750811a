// Decode throughput on real content, in bytes of output per second: each
// corpus (bench/real_content.h: manual pages, C headers, machine code,
// licence texts) is cut into 65535-byte blocks, each block encoded on its
// own as one section, as one zstd frame at level 19 and as one lz4 block at
// HC level 12 (a block that fits no section is left out), and every
// iteration decodes all the blocks of a corpus in order, so that no section
// repeats and the branch predictor sees what it sees on a real file. The
// fast decoder, the bit-at-a-time reference, the zstd and the lz4 library
// and memcpy of the same blocks run in the same program, so their ratios
// compare like with like: scripts/bench.sh runs this with repetitions in
// random interleaving and prints the ratios' median and range. Every
// decoder's output is checked against the blocks before a figure is
// reported.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zstd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/machine_class.h"
#include "bench/real_content.h"
#include "codec/fast_decoder.h"
#include "codec/section_decoder.h"
#include "quarnel/encode.h"

namespace quarnel::bench {
namespace {

constexpr std::size_t corpusBlocks = 48;  // 3.1 MB of content per corpus

struct Encoded {
  std::vector<std::uint8_t> stream;  // the section's data, after its header
  std::uint8_t ch = 0;
  std::vector<std::uint8_t> zstdFrame;
  std::vector<std::uint8_t> lz4Block;
};

struct Corpus {
  std::vector<Bytes> blocks;
  std::vector<Encoded> encoded;
  std::string problem;  // why it cannot be measured, when it cannot
  std::size_t contentBytes = 0;
  std::size_t sectionBytes = 0, zstdBytes = 0, lz4Bytes = 0;
};

Encoded encodeBlock(const Bytes& block) {
  Encoded e;
  const EncodedSection section = encodeSection(block);
  if (section.status == EncodeStatus::ok) {
    e.ch = section.bytes[0];
    e.stream.assign(section.bytes.begin() + sectionHeaderSize, section.bytes.end());
  }
  e.zstdFrame.resize(ZSTD_compressBound(block.size()));
  const std::size_t zstdSize =
      ZSTD_compress(e.zstdFrame.data(), e.zstdFrame.size(), block.data(), block.size(), 19);
  e.zstdFrame.resize(ZSTD_isError(zstdSize) ? 0 : zstdSize);
  e.lz4Block.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(block.size()))));
  const int lz4Size = LZ4_compress_HC(
      reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(e.lz4Block.data()),
      static_cast<int>(block.size()), static_cast<int>(e.lz4Block.size()), 12);
  e.lz4Block.resize(lz4Size > 0 ? static_cast<std::size_t>(lz4Size) : 0);
  return e;
}

Corpus buildCorpus(ContentKind kind) {
  Corpus c;
  c.blocks = blocksOf(realContent(kind, corpusBlocks * blockBytes));
  if (c.blocks.size() < 4) {
    c.problem = std::string("too little ") + kindName(kind) + " content on this machine";
    return c;
  }
  c.encoded.resize(c.blocks.size());
  std::vector<std::thread> threads;
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency() / 2);
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (std::size_t i = w; i < c.blocks.size(); i += workers) {
        c.encoded[i] = encodeBlock(c.blocks[i]);
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  // A block that fits no section (incompressible) is left out for all.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    const Encoded& e = c.encoded[i];
    if (e.stream.empty() || e.zstdFrame.empty() || e.lz4Block.empty()) {
      continue;
    }
    if (kept != i) {
      c.blocks[kept] = std::move(c.blocks[i]);
      c.encoded[kept] = std::move(c.encoded[i]);
    }
    ++kept;
  }
  c.blocks.resize(kept);
  c.encoded.resize(kept);
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    const Encoded& e = c.encoded[i];
    c.contentBytes += c.blocks[i].size();
    c.sectionBytes += e.stream.size() + sectionHeaderSize;
    c.zstdBytes += e.zstdFrame.size();
    c.lz4Bytes += e.lz4Block.size();
  }
  return c;
}

const Corpus& corpus(ContentKind kind) {
  static const std::vector<Corpus> all = [] {
    std::vector<Corpus> built;
    for (ContentKind k : {ContentKind::manualPages, ContentKind::headers, ContentKind::machineCode,
                          ContentKind::licences}) {
      built.push_back(buildCorpus(k));
    }
    return built;
  }();
  return all[static_cast<std::size_t>(kind)];
}

enum class Decoder { fast, portable, reference, zstd, lz4, memcpy };

// Decodes block i into out; false when the decoder reports a problem.
bool decodeBlock(Decoder decoder, const Corpus& c, std::size_t i, std::uint8_t* out,
                 ZSTD_DCtx* context) {
  const Encoded& e = c.encoded[i];
  const auto size = static_cast<std::int32_t>(c.blocks[i].size());
  switch (decoder) {
    case Decoder::fast:
    case Decoder::portable: {
      const FastLoop loop = decoder == Decoder::fast ? FastLoop::best : FastLoop::portable;
      const DecodeResult r = decodeSectionFastUsing(
          loop, e.stream.data(), out, e.ch, static_cast<std::int32_t>(e.stream.size()), size);
      return r.fault == DecodeFault::none;
    }
    case Decoder::reference: {
      const DecodeResult r = decodeSectionChecked(e.stream.data(), out, e.ch,
                                                  static_cast<std::int32_t>(e.stream.size()), size);
      return r.fault == DecodeFault::none;
    }
    case Decoder::zstd:
      return ZSTD_decompressDCtx(context, out, blockBytes, e.zstdFrame.data(),
                                 e.zstdFrame.size()) == c.blocks[i].size();
    case Decoder::lz4:
      return LZ4_decompress_safe(reinterpret_cast<const char*>(e.lz4Block.data()),
                                 reinterpret_cast<char*>(out), static_cast<int>(e.lz4Block.size()),
                                 static_cast<int>(blockBytes)) == size;
    case Decoder::memcpy:
      std::memcpy(out, c.blocks[i].data(), c.blocks[i].size());
      return true;
  }
  return false;
}

void decodeCorpus(benchmark::State& state, ContentKind kind, Decoder decoder) {
  const Corpus& c = corpus(kind);
  if (!c.problem.empty()) {
    state.SkipWithError(c.problem.c_str());
    return;
  }
  ZSTD_DCtx* context = ZSTD_createDCtx();
  Bytes out(blockBytes);
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    if (!decodeBlock(decoder, c, i, out.data(), context) ||
        std::memcmp(out.data(), c.blocks[i].data(), c.blocks[i].size()) != 0) {
      ZSTD_freeDCtx(context);
      state.SkipWithError("the decoder gave other bytes than were encoded");
      return;
    }
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      benchmark::DoNotOptimize(decodeBlock(decoder, c, i, out.data(), context));
      benchmark::ClobberMemory();
    }
  }
  ZSTD_freeDCtx(context);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(c.contentBytes));
  const double content = static_cast<double>(c.contentBytes);
  state.counters["blocks"] = static_cast<double>(c.blocks.size());
  state.counters["section_ratio"] = static_cast<double>(c.sectionBytes) / content;
  state.counters["zstd_ratio"] = static_cast<double>(c.zstdBytes) / content;
  state.counters["lz4_ratio"] = static_cast<double>(c.lz4Bytes) / content;
}

// All the blocks of a corpus decoded as one batch, `width` sections at a
// time interleaved (width 1: one after the other through the same call).
void decodeCorpusBatch(benchmark::State& state, ContentKind kind, FastLoop loop, int width) {
  const Corpus& c = corpus(kind);
  if (!c.problem.empty()) {
    state.SkipWithError(c.problem.c_str());
    return;
  }
  std::vector<Bytes> outputs(c.blocks.size(), Bytes(blockBytes));
  std::vector<FastJob> jobs;
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    const Encoded& e = c.encoded[i];
    jobs.push_back({e.stream.data(), outputs[i].data(), e.ch,
                    static_cast<std::int32_t>(e.stream.size()),
                    static_cast<std::int32_t>(c.blocks[i].size())});
  }
  std::vector<DecodeResult> results(jobs.size());
  decodeSectionsFastUsing(loop, width, jobs.data(), results.data(), jobs.size());
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    if (results[i].fault != DecodeFault::none ||
        std::memcmp(outputs[i].data(), c.blocks[i].data(), c.blocks[i].size()) != 0) {
      state.SkipWithError("the batch decoder gave other bytes than were encoded");
      return;
    }
  }
  for (auto _ : state) {
    decodeSectionsFastUsing(loop, width, jobs.data(), results.data(), jobs.size());
    benchmark::DoNotOptimize(results.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(c.contentBytes));
}

// Named decode/<corpus>/<decoder>, so the decoders of a corpus sit side by
// side and scripts/bench_report.py can pair them.
const bool registered = [] {
  const struct {
    const char* name;
    Decoder decoder;
  } decoders[] = {
      {"fast", Decoder::fast}, {"portable", Decoder::portable}, {"reference", Decoder::reference},
      {"zstd", Decoder::zstd}, {"lz4", Decoder::lz4},           {"memcpy", Decoder::memcpy},
  };
  for (ContentKind kind : {ContentKind::manualPages, ContentKind::headers, ContentKind::machineCode,
                           ContentKind::licences}) {
    for (const auto& d : decoders) {
      const std::string name = std::string("decode/") + kindName(kind) + "/" + d.name;
      benchmark::RegisterBenchmark(name.c_str(), decodeCorpus, kind, d.decoder)
          ->Unit(benchmark::kMicrosecond);
    }
    for (const FastLoop loop : {FastLoop::best, FastLoop::portable}) {
      for (int width = 1; width <= widestInterleave; ++width) {
        const std::string name = std::string("decode/") + kindName(kind) + "/" +
                                 (loop == FastLoop::best ? "fast" : "portable") + "-batch" +
                                 std::to_string(width);
        benchmark::RegisterBenchmark(name.c_str(), decodeCorpusBatch, kind, loop, width)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace quarnel::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  quarnel::bench::addMachineClassContext();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
