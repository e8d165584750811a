// Deterministic benchmark inputs, one per kind of data a section holds:
// pseudo-English text, structured binary (records and code-like bytes),
// random bytes and highly repetitive runs and periods. Each generator gives
// the same bytes for the same size on every machine, so figures compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::bench {

// Just under 64 KiB: the largest size at which even random bytes still fit
// one section after encoding.
inline constexpr std::size_t sampleBytes = 65000;

struct SampleGenerator {
  std::uint64_t state;
  // splitmix64: every seed, zero included, gives a full-period sequence.
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
};

// Sentences from a word list, common words drawn more often, with
// capitals, punctuation and line breaks.
inline std::vector<std::uint8_t> textSample(std::size_t size) {
  static const char* const words[] = {
      "the",     "of",      "and",    "to",       "a",      "in",      "is",      "that",
      "for",     "it",      "as",     "was",      "with",   "be",      "by",      "on",
      "not",     "this",    "are",    "or",       "from",   "at",      "which",   "but",
      "have",    "an",      "they",   "were",     "one",    "all",     "we",      "can",
      "there",   "been",    "if",     "more",     "when",   "will",    "would",   "who",
      "section", "stream",  "bytes",  "output",   "header", "file",    "river",   "morning",
      "harbour", "lantern", "garden", "letter",   "window", "between", "through", "remember",
      "quietly", "season",  "answer", "question", "travel", "evening", "station", "copper"};
  constexpr std::uint32_t wordCount = sizeof words / sizeof words[0];
  SampleGenerator random{1};
  std::string text;
  std::size_t column = 0;
  bool sentenceStart = true;
  while (text.size() < size) {
    const std::uint32_t a = random.below(wordCount);
    const std::uint32_t b = random.below(wordCount);
    std::string word = words[a < b ? a : b];  // the smaller of two draws favours common words
    if (sentenceStart)
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
    const std::uint32_t mark = random.below(16);
    sentenceStart = mark == 0;
    word += mark == 0 ? "." : mark == 1 ? "," : "";
    if (column + word.size() > 72) {
      text += '\n';
      column = 0;
    } else if (column > 0) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

// A table of fixed-size little-endian records followed by code-like bytes:
// a few opcodes with register bytes and 32-bit offsets, often repeated.
inline std::vector<std::uint8_t> binarySample(std::size_t size) {
  SampleGenerator random{2};
  std::vector<std::uint8_t> bytes;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  static const char* const names[] = {"init", "read", "write", "close", "seek", "stat", "sync"};
  for (std::uint32_t id = 0; bytes.size() < size / 2; ++id) {
    put32(id);                                                    // a counting key
    put32(0x1000 + 16 * random.below(4096));                      // an aligned address
    bytes.push_back(static_cast<std::uint8_t>(random.below(5)));  // a small type code
    bytes.push_back(0);
    const std::string name = names[random.below(7)];
    for (std::size_t i = 0; i < 10; ++i)
      bytes.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    put32(random.below(100000));  // a value
  }
  static const std::uint8_t opcodes[] = {0x48, 0x89, 0x8B, 0xE8, 0xC3, 0x0F, 0x85, 0x74, 0x31};
  while (bytes.size() < size) {
    const std::uint8_t op = opcodes[random.below(sizeof opcodes)];
    bytes.push_back(op);
    if (op == 0xE8 || op == 0x85) {
      put32(static_cast<std::uint32_t>(-static_cast<std::int32_t>(random.below(2048))));
    } else if (op != 0xC3) {
      bytes.push_back(static_cast<std::uint8_t>(0xC0 + random.below(16)));
    }
  }
  bytes.resize(size);
  return bytes;
}

inline std::vector<std::uint8_t> randomSample(std::size_t size) {
  SampleGenerator random{3};
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random.next());
  return bytes;
}

// Long runs of one byte and stretches of short periods, the shapes that make
// naive match finders slow.
inline std::vector<std::uint8_t> repetitiveSample(std::size_t size) {
  SampleGenerator random{4};
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size) {
    const std::size_t length = 50 + random.below(2000);
    const std::size_t period = 1 + random.below(4);
    std::uint8_t unit[4];
    for (auto& u : unit)
      u = static_cast<std::uint8_t>(random.below(256));
    for (std::size_t i = 0; i < length; ++i)
      bytes.push_back(unit[i % period]);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace quarnel::bench
