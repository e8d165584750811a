// Files of sections for the whole-file calls: sound ones made by the
// encoder and broken ones with each verdict, and the tool that judges them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quarnel/quarnel.h"
#include "tests/support/bit_stream.h"
#include "tests/support/noise.h"
#include "tests/support/run_program.h"
#include "tests/support/sections.h"

namespace quarnel::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes asBytes(const std::string& s) {
  return {s.begin(), s.end()};
}

inline std::string asText(const Bytes& b) {
  return {b.begin(), b.end()};
}

// The project's own README: real text, some tens of kilobytes of it.
inline Bytes realText() {
  return asBytes(readWholeFile(std::filesystem::path(QUARNEL_SOURCE_DIR) / "README.md"));
}

// Prose from a small vocabulary, repeats at many distances, of any size.
inline Bytes wordyText(std::size_t size) {
  static const char* const words[] = {"walk", "the ", "section ", "of ", "bytes ", "header\n"};
  Bytes s;
  for (std::uint32_t i = 0; s.size() < size; i = i * 1103515245u + 12345u) {
    const std::string w = words[(i >> 16) % 6];
    s.insert(s.end(), w.begin(), w.end());
  }
  s.resize(size);
  return s;
}

inline Bytes compressed(const Bytes& payload) {
  Bytes out(static_cast<std::size_t>(quarnel_compress_bound(payload.size())));
  const std::int64_t n = quarnel_compress(payload.data(), payload.size(), out.data(), out.size());
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

inline Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) {
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

// A section whose stream copies from before the start of its output.
inline Bytes damagedSection() {
  const Bytes data = BitStream().copy(2, 1).put(0, 6).bytes(8);
  return asBytes(makeSection(8, xorOf(data), 4, data));
}

inline Bytes emptySection() {
  const Bytes data = BitStream().literals({'A'}).bytes(5);
  return asBytes(makeSection(5, 0, 0, data));
}

inline Bytes withChecksumOff(Bytes file, std::size_t headerAt) {
  file[headerAt + 1] ^= 0x5A;
  return file;
}

struct BrokenFile {
  const char* name;
  Bytes file;
  std::int64_t error;  // what quarnel_decompress gives; 0 for none
};

// A sound file of three sections, then each way to break it or a copy.
inline std::vector<BrokenFile> brokenFiles() {
  const Bytes one = compressed(wordyText(900));
  const Bytes two = compressed(asBytes("second section"));
  const Bytes three = compressed(wordyText(3000));
  const Bytes sound = joined({one, two, three});
  const Bytes soundCut(sound.begin(), sound.end() - 7);
  const Bytes headerOnly = joined({one, Bytes(three.begin(), three.begin() + 10)});
  const Bytes headerCut = joined({one, Bytes(three.begin(), three.begin() + 10 + 3)});
  return {
      {"Sound", sound, 0},
      {"Empty", {}, 0},
      {"ChecksumOffInTheMiddle", withChecksumOff(sound, one.size()),
       QUARNEL_ERROR_CHECKSUM_MISMATCH},
      {"DamagedInTheMiddle", joined({one, damagedSection(), three}), QUARNEL_ERROR_DAMAGED},
      {"DamagedFirst", joined({damagedSection(), one}), QUARNEL_ERROR_DAMAGED},
      {"EmptyInTheMiddle", joined({one, emptySection(), three}), QUARNEL_ERROR_EMPTY},
      {"NoDataBytes", joined({one, asBytes(makeSection(8, 0, 5, {}))}), QUARNEL_ERROR_EMPTY},
      {"LastCutShort", soundCut, QUARNEL_ERROR_TRUNCATED},
      {"OnlyAHeaderLeft", headerOnly, QUARNEL_ERROR_TRUNCATED},
      {"ThreeDataBytesLeft", headerCut, QUARNEL_ERROR_TRUNCATED},
      {"OneTrailingByte", joined({sound, {0x03}}), QUARNEL_ERROR_TRAILING_BYTES},
      {"NineTrailingBytes", joined({sound, Bytes(three.begin(), three.begin() + 9)}),
       QUARNEL_ERROR_TRAILING_BYTES},
      {"OnlyTrailingBytes", {0x03, 0x47, 0x00, 0x00, 0x00}, QUARNEL_ERROR_TRAILING_BYTES},
      // A stored size below the header's wraps to some 65526 data bytes.
      {"CompressedSizeBelowTheHeader", joined({one, asBytes(makeSection(8, 0, 5, {1, 2}, 3))}),
       QUARNEL_ERROR_TRUNCATED},
  };
}

inline void PrintTo(const BrokenFile& c, std::ostream* os) {
  *os << c.name;
}

// Runs the built quarnel-pack with args and the bytes as standard input.
inline ProgramRun runPack(const std::vector<std::string>& args, const Bytes& input) {
  const TempFolder folder;
  return runProgram(QUARNEL_PACK_PATH, args, folder.path(), asText(input));
}

}  // namespace quarnel::test
