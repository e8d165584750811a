// The window's reading: one block more each time, after what is kept.
#include "pack/walk/scan_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "quarnel/section_header.h"

namespace quarnel::pack {
namespace {

constexpr std::size_t largestTestBlock = std::size_t{1} << 24;
// One section found and one after it that chains, both whole.
constexpr std::size_t carryBytes = 2 * maxSectionBytes;

}  // namespace

std::size_t scanBlockFromEnvironment() {
  const char* text = std::getenv(scanBlockVariable);
  if (text == nullptr || *text == '\0') {
    return defaultScanBlock;
  }
  std::size_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') {
      return defaultScanBlock;
    }
    // The limit is tested after each digit, so value never exceeds ten times the limit plus nine
    // and a long number cannot wrap round to a small one.
    value = value * 10 + static_cast<std::size_t>(*c - '0');
    if (value > largestTestBlock) {
      return defaultScanBlock;
    }
  }
  return value == 0 ? defaultScanBlock : value;
}

ScanWindow::ScanWindow(std::FILE* file, std::size_t blockBytes)
    : file_(file), buffer_(blockBytes + carryBytes) {}

bool ScanWindow::start(std::string& error) {
  return fill(error);
}

bool ScanWindow::judgeable(std::uint64_t offset) const {
  return atEnd_ || offset + maxSectionBytes <= end();
}

// Before the stream's end a successful fill leaves the buffer full, so this comes to base_ plus
// the block size: with a block of 100 bytes at base 0, the search stops at 100.
std::uint64_t ScanWindow::searchEnd() const {
  return atEnd_ ? end() : std::max(base_, end() - std::min<std::uint64_t>(held_, carryBytes));
}

bool ScanWindow::moveTo(std::uint64_t keepFrom, std::string& error) {
  if (atEnd_) {
    return true;
  }
  // A keepFrom outside the window would wrap one of these unsigned subtractions. Keeping
  // everything frees no room, so a full window would then read nothing new.
  const std::size_t skipped = static_cast<std::size_t>(keepFrom - base_);
  // The kept bytes may overlap their new place, hence memmove. Spans taken earlier from bytes() or
  // at() now show other bytes.
  std::memmove(buffer_.data(), buffer_.data() + skipped, held_ - skipped);
  held_ -= skipped;
  base_ = keepFrom;
  return fill(error);
}

// Only a read of no bytes settles between error and end, so a stream that exactly fills the buffer
// leaves atEnd_ false until a later moveTo reads again.
bool ScanWindow::fill(std::string& error) {
  while (held_ < buffer_.size()) {
    const std::size_t got = std::fread(buffer_.data() + held_, 1, buffer_.size() - held_, file_);
    held_ += got;
    if (got == 0) {
      if (std::ferror(file_)) {
        error = "read error";
        return false;
      }
      atEnd_ = true;
      return true;
    }
  }
  return true;
}

}  // namespace quarnel::pack
