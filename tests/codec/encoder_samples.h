// Deterministic inputs shared by the encoder tests: shapes that stress the
// match finder and the parse (runs, short periods, text, noise), each made
// from a fixed seed so that every run sees the same bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::test {

using Bytes = std::vector<std::uint8_t>;

// A small generator with a fixed sequence for a given seed (splitmix64).
struct SampleRandom {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
};

// Bytes drawn evenly from all 256 values, or from the first `alphabet`
// letters when fewer are asked for.
inline Bytes randomBytes(std::size_t size, std::uint64_t seed, std::uint32_t alphabet = 256) {
  SampleRandom random{seed};
  const std::uint32_t base = alphabet >= 256 ? 0 : 'a';
  Bytes bytes(size);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(base + random.below(alphabet));
  return bytes;
}

inline Bytes periodic(const std::string& unit, std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(unit[i % unit.size()]);
  return bytes;
}

// Runs of one byte whose lengths vary, so that matches are many but short.
inline Bytes variedRuns(std::size_t size, std::uint64_t seed) {
  SampleRandom random{seed};
  Bytes bytes;
  while (bytes.size() < size) {
    const std::size_t run = 1 + random.below(40);
    for (std::size_t i = 0; i < run && bytes.size() < size; ++i)
      bytes.push_back('a');
    if (bytes.size() < size)
      bytes.push_back('b');
  }
  return bytes;
}

// Sentences of words drawn from a short list.
inline Bytes pseudoText(std::size_t size, std::uint64_t seed) {
  static const char* const words[] = {"the",   "of",    "section", "and",  "a",     "stream",
                                      "bytes", "to",    "is",      "copy", "from",  "in",
                                      "that",  "data",  "it",      "with", "order", "last",
                                      "first", "which", "decoder", "bits", "back",  "file"};
  SampleRandom random{seed};
  std::string text;
  while (text.size() < size) {
    text += words[random.below(sizeof words / sizeof words[0])];
    text += random.below(9) == 0 ? ".\n" : " ";
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

// Lines of pseudo text, many of them an earlier line again, from a few
// lines back to far back, some with one byte changed: repeats of every
// length, near and far, that part at every depth, as in manual pages.
inline Bytes repeatedLines(std::size_t size, std::uint64_t seed) {
  SampleRandom random{seed};
  std::vector<Bytes> lines;
  Bytes all;
  while (all.size() < size) {
    Bytes line;
    if (lines.size() > 4 && random.below(2) == 0) {
      const std::size_t back = 1 + random.below(random.below(4) == 0 ? 400 : 12);
      line = lines[lines.size() - 1 - std::min(back, lines.size() - 1)];
      if (random.below(3) == 0 && !line.empty())
        line[random.below(static_cast<std::uint32_t>(line.size()))] ^= 0x20;
    } else {
      line = pseudoText(20 + random.below(300), random.next());
      line.push_back('\n');
    }
    all.insert(all.end(), line.begin(), line.end());
    lines.push_back(std::move(line));
  }
  all.resize(size);
  return all;
}

}  // namespace quarnel::test
