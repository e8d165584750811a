// How often data that holds no sections looks like one: every offset of
// each file named on the command line is tried as a section start, and the
// sound sections found are counted by their size in the file and by
// whether they chain into runs, per GB scanned. Also the speed of the
// search for runs as the commands make it, with the running XOR of the data
// against each header's checksum and without it (less scratch).
//
//   scan_false_hits FILE...      (a FILE of "-random:N" is N MB of random bytes)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quarnel/section_scan.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes load(const std::string& name) {
  if (name.rfind("-random:", 0) == 0) {
    Bytes bytes(std::stoul(name.substr(8)) << 20);
    std::mt19937_64 random(1);
    for (std::uint8_t& b : bytes) {
      b = static_cast<std::uint8_t>(random());
    }
    return bytes;
  }
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Tally {
  std::uint64_t bytes = 0;
  std::uint64_t plausible = 0;
  std::map<std::uint32_t, std::uint64_t> soundBySize;  // size in the file, rounded up to 8
  std::uint64_t soundWithSpareBitsClear = 0;
  std::uint64_t chained = 0;  // sound sections followed right away by another
  // Offsets whose header, taken as a broken one, states an end where a
  // sound section starts: what recover would keep by that evidence alone.
  std::uint64_t soundAtStatedEnd = 0;
  double seconds = 0;
  double searchSeconds = 0;       // scanNextRun, all runs, full scratch
  double searchNoXorSeconds = 0;  // the same with only the decoding scratch
  std::uint64_t runs = 0;
  std::uint64_t runsNoXor = 0;
};

// Seconds to find every run in bytes with a scratch of that size; runs
// counted into found.
double search(const Bytes& bytes, std::size_t scratchBytes, std::uint64_t& found) {
  Bytes scratch(scratchBytes);
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t at = 0;;) {
    const quarnel::SectionRun run =
        quarnel::scanNextRun(bytes, at, quarnel::ScanStrength::all, scratch);
    if (run.sections == 0) {
      break;
    }
    ++found;
    at = run.offset + run.length;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether the last data byte's bits above the ch the decoder takes are 0,
// as an encoder leaves them.
bool spareBitsClear(const Bytes& bytes, std::uint64_t offset, std::uint32_t size) {
  const std::uint8_t ch = bytes[offset];
  return ch >= 8 || (bytes[offset + size - 1] >> ch) == 0;
}

void scan(const Bytes& bytes, Tally& tally) {
  Bytes scratch(quarnel::scanScratchBytes);
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t at = 0; at < bytes.size(); ++at) {
    if (at + 10 < bytes.size()) {
      const std::uint64_t stated = std::uint64_t{bytes[at + 8]} << 8 | bytes[at + 9];
      tally.soundAtStatedEnd += stated > 10 && quarnel::plausibleSectionAt(bytes, at + stated) &&
                                        quarnel::soundSectionAt(bytes, at + stated, scratch) != 0
                                    ? 1u
                                    : 0u;
    }
    if (!quarnel::plausibleSectionAt(bytes, at)) {
      continue;
    }
    ++tally.plausible;
    const std::uint32_t size = quarnel::soundSectionAt(bytes, at, scratch);
    if (size == 0) {
      continue;
    }
    ++tally.soundBySize[(size + 7) / 8 * 8];
    tally.soundWithSpareBitsClear += spareBitsClear(bytes, at, size) ? 1u : 0u;
    tally.chained += quarnel::soundSectionAt(bytes, at + size, scratch) != 0 ? 1u : 0u;
  }
  tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  tally.bytes += bytes.size();
  tally.searchSeconds += search(bytes, quarnel::scanScratchBytes, tally.runs);
  tally.searchNoXorSeconds += search(bytes, quarnel::scanDecodeBytes, tally.runsNoXor);
}

}  // namespace

int main(int argc, char** argv) {
  Tally tally;
  for (int i = 1; i < argc; ++i) {
    scan(load(argv[i]), tally);
  }
  const double gb = static_cast<double>(tally.bytes) / 1e9;
  std::printf("%.3f GB scanned in %.2f s (%.2f GB/s); %.3g plausible headers per byte\n", gb,
              tally.seconds, gb / tally.seconds,
              static_cast<double>(tally.plausible) / static_cast<double>(tally.bytes));
  std::uint64_t sound = 0;
  for (const auto& [size, count] : tally.soundBySize) {
    std::printf("  sound sections of up to %5u bytes: %llu\n", size,
                static_cast<unsigned long long>(count));
    sound += count;
  }
  std::printf(
      "sound sections: %.1f per GB; with spare bits clear: %.1f per GB; chained: %.1f per "
      "GB\n",
      static_cast<double>(sound) / gb, static_cast<double>(tally.soundWithSpareBitsClear) / gb,
      static_cast<double>(tally.chained) / gb);
  std::printf("sound sections at a header's stated end: %.1f per GB of headers\n",
              static_cast<double>(tally.soundAtStatedEnd) / gb);
  std::printf(
      "search for runs: %.2f GB/s with the running XOR, %.2f GB/s without; %llu / %llu runs\n",
      gb / tally.searchSeconds, gb / tally.searchNoXorSeconds,
      static_cast<unsigned long long>(tally.runs),
      static_cast<unsigned long long>(tally.runsNoXor));
  return tally.runs == tally.runsNoXor ? 0 : 1;
}
