// One FILE of create --split as the calling thread reads it: strictly
// forward, through a window of the bytes not yet in a section, cut into
// pieces that worker threads encode ahead of time.
//
// Each piece is the longest prefix of what is left that fits a section, so
// where a piece starts depends on how long the one before it came out.
// Pieces are handed out on the guess that every piece before is full
// (maxSectionBytes bytes), which holds wherever the data compresses. When
// a piece comes out shorter, the guesses after it are wrong: the stream
// starts a new generation at the true end of that piece, and pieces of an
// older generation are passed over unwritten. The bytes written are thus
// those of cutting the FILE one piece after another, for any thread count,
// while the threads stay busy wherever the guess holds. The window holds
// only the bytes from the last piece written to the furthest one handed
// out, so memory stays bounded by the number of pieces in flight.
//
// Where the data does not compress every guess fails, and pieces handed out
// on them would only keep the threads from the one that counts; so after a
// short piece only one piece at a time is out, until a full one is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/io/file_access.h"

namespace quarnel::pack {

struct SplitStream {
  FilePtr file{};
  std::vector<std::uint8_t> window{};  // the FILE's bytes from windowStart on
  std::uint64_t windowStart = 0;
  bool ended = false;            // the window reaches the end of the FILE
  std::string readError;         // set when a read failed; the FILE goes no further
  std::uint64_t nextOffset = 0;  // where the next piece handed out starts
  std::uint64_t written = 0;     // bytes of the FILE in sections so far
  std::uint64_t generation = 0;
  bool guessing = true;   // false after a short piece: one piece out at a time
  bool finished = false;  // every byte is in a section
};

struct SplitPieceJob {
  std::uint64_t offset = 0;
  std::uint64_t generation = 0;
  bool endsFile = false;            // the bytes reach the end of the FILE
  std::vector<std::uint8_t> bytes;  // maxSectionBytes of them unless endsFile
};

enum class SplitStep : std::uint8_t {
  piece,    // job holds the next piece
  waiting,  // wait for the pieces handed out (they cover the rest, or guessing is off)
  failed,   // a read failed (stream.readError)
};

// Hands out the next piece, reading as far as it needs.
SplitStep nextSplitPiece(SplitStream& stream, SplitPieceJob& job);

// Whether a finished job's piece is the one to write next.
bool isCurrentPiece(const SplitStream& stream, const SplitPieceJob& job);

// After the current job's piece, of length bytes, was written: moves on,
// and starts a new generation when the piece was shorter than guessed.
void pieceWritten(SplitStream& stream, const SplitPieceJob& job, std::size_t length);

}  // namespace quarnel::pack
