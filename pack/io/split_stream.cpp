// The window and the guesses of a FILE being split.
#include "pack/io/split_stream.h"

#include <algorithm>
#include <cerrno>

#include "quarnel/section_header.h"

namespace quarnel::pack {
namespace {

// Reads until the window reaches end, or the FILE ends or fails.
void readUpTo(SplitStream& stream, std::uint64_t end) {
  while (!stream.ended && stream.readError.empty() &&
         stream.windowStart + stream.window.size() < end) {
    const std::size_t had = stream.window.size();
    const auto want = static_cast<std::size_t>(end - stream.windowStart) - had;
    stream.window.resize(had + want);
    errno = 0;
    const std::size_t n = std::fread(stream.window.data() + had, 1, want, stream.file.get());
    stream.window.resize(had + n);
    if (n < want) {
      if (std::ferror(stream.file.get())) {
        stream.readError = systemError(errno != 0 ? errno : EIO);
      } else {
        stream.ended = true;
      }
    }
  }
}

// Drops the bytes already in sections once they are the larger part of
// the window, so the copying stays in proportion to the bytes read.
void dropWritten(SplitStream& stream) {
  const auto done = static_cast<std::size_t>(stream.written - stream.windowStart);
  if (done > stream.window.size() / 2) {
    stream.window.erase(stream.window.begin(),
                        stream.window.begin() + static_cast<std::ptrdiff_t>(done));
    stream.windowStart = stream.written;
  }
}

}  // namespace

SplitStep nextSplitPiece(SplitStream& stream, SplitPieceJob& job) {
  if (!stream.guessing && stream.nextOffset > stream.written) {
    return SplitStep::waiting;
  }
  dropWritten(stream);
  readUpTo(stream, stream.nextOffset + maxSectionBytes);
  if (!stream.readError.empty()) {
    return SplitStep::failed;
  }
  const std::uint64_t windowEnd = stream.windowStart + stream.window.size();
  if (stream.nextOffset >= windowEnd) {
    // Ended: the pieces handed out cover the rest, or it is all written (a
    // last piece that filled its section could not tell the end was there).
    stream.finished = stream.finished || stream.written == windowEnd;
    return SplitStep::waiting;
  }
  const auto from = static_cast<std::size_t>(stream.nextOffset - stream.windowStart);
  const std::size_t length = std::min<std::size_t>(maxSectionBytes, stream.window.size() - from);
  job.offset = stream.nextOffset;
  job.generation = stream.generation;
  job.endsFile = stream.ended && from + length == stream.window.size();
  job.bytes.assign(stream.window.begin() + static_cast<std::ptrdiff_t>(from),
                   stream.window.begin() + static_cast<std::ptrdiff_t>(from + length));
  stream.nextOffset += length;
  return SplitStep::piece;
}

bool isCurrentPiece(const SplitStream& stream, const SplitPieceJob& job) {
  return !stream.finished && job.generation == stream.generation && job.offset == stream.written;
}

void pieceWritten(SplitStream& stream, const SplitPieceJob& job, std::size_t length) {
  stream.written = job.offset + length;
  stream.guessing = length == job.bytes.size();
  if (stream.guessing) {
    stream.finished = job.endsFile;
    return;
  }
  ++stream.generation;
  stream.nextOffset = stream.written;
}

}  // namespace quarnel::pack
