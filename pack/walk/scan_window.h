// A window over a stream read in blocks, for the commands that look for
// sections anywhere (scan, recover): it holds at most one block and the
// carry-over of twice the largest section, so memory stays the same
// whatever the stream's size, standard input included. A section is judged
// on its own bytes, so every offset the window calls judgeable is judged
// as in the whole stream, also for sections that cross a block's end.
//
// For tests, QUARNEL_PACK_SCAN_BLOCK=BYTES sets the block's size (1 to
// 16777216), so that a test can put a section across a block's end; any
// other value is ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace quarnel::pack {

inline constexpr const char* scanBlockVariable = "QUARNEL_PACK_SCAN_BLOCK";
inline constexpr std::size_t defaultScanBlock = std::size_t{1} << 20;

// The block size the environment sets, or defaultScanBlock.
std::size_t scanBlockFromEnvironment();

class ScanWindow {
 public:
  // Takes memory for a block of blockBytes and the carry-over; throws
  // std::bad_alloc when there is none.
  ScanWindow(std::FILE* file, std::size_t blockBytes);

  // Reads the first block; false, with error, on a read error.
  bool start(std::string& error);

  std::span<const std::uint8_t> bytes() const { return {buffer_.data(), held_}; }
  std::uint64_t base() const { return base_; }         // the stream offset of bytes()[0]
  std::uint64_t end() const { return base_ + held_; }  // past the last byte held
  bool atStreamEnd() const { return atEnd_; }          // the stream ends at end()

  // Whether a section starting at offset is judged here as in the whole
  // stream: all it can cover is held, or the stream ends within the window.
  bool judgeable(std::uint64_t offset) const;
  // How far a search for sections may go before the window moves on: it
  // leaves room for a second section after one found, for the evidence of
  // a chain. The stream's end when it is held.
  std::uint64_t searchEnd() const;

  // Drops the bytes before keepFrom (base() <= keepFrom <= end(), and no
  // more than the carry-over kept) and reads on; false, with error, on a
  // read error. Does nothing at the stream's end.
  bool moveTo(std::uint64_t keepFrom, std::string& error);

  // The bytes [offset, offset + size), all held.
  std::span<const std::uint8_t> at(std::uint64_t offset, std::size_t size) const {
    return bytes().subspan(offset - base_, size);
  }

 private:
  bool fill(std::string& error);

  std::FILE* file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t held_ = 0;
  std::uint64_t base_ = 0;
  bool atEnd_ = false;
};

}  // namespace quarnel::pack
