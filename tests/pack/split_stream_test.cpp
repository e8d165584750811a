// The guesses of a FILE being split: pieces handed out ahead, a short piece
// making the ones after it stale, one piece at a time until a full one, and
// the end found even when the last piece fills its section exactly.
#include "pack/io/split_stream.h"
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "quarnel/section_header.h"

namespace quarnel::pack {
namespace {

// A stream over size bytes (byte i is i mod 251) in a temporary file.
SplitStream streamOver(std::size_t size) {
  SplitStream stream;
  stream.file.reset(platform::openScratchFile());
  if (stream.file == nullptr) {
    ADD_FAILURE() << "no scratch file";
    return stream;
  }
  for (std::size_t i = 0; i < size; ++i) {
    std::fputc(static_cast<int>(i % 251), stream.file.get());
  }
  std::rewind(stream.file.get());
  return stream;
}

TEST(SplitStream, HandsOutFullPiecesAheadOnTheGuess) {
  SplitStream stream = streamOver(3 * maxSectionBytes + 10);
  SplitPieceJob a, b, c, d;
  ASSERT_EQ(nextSplitPiece(stream, a), SplitStep::piece);
  ASSERT_EQ(nextSplitPiece(stream, b), SplitStep::piece);
  ASSERT_EQ(nextSplitPiece(stream, c), SplitStep::piece);
  ASSERT_EQ(nextSplitPiece(stream, d), SplitStep::piece);
  EXPECT_EQ(b.offset, maxSectionBytes);
  EXPECT_EQ(d.offset, 3 * maxSectionBytes);
  EXPECT_EQ(d.bytes.size(), 10u);
  EXPECT_TRUE(d.endsFile);
  EXPECT_FALSE(c.endsFile);
  EXPECT_EQ(b.bytes[0], maxSectionBytes % 251);
  SplitPieceJob more;
  EXPECT_EQ(nextSplitPiece(stream, more), SplitStep::waiting);
  for (const SplitPieceJob* job : {&a, &b, &c, &d}) {
    ASSERT_TRUE(isCurrentPiece(stream, *job));
    pieceWritten(stream, *job, job->bytes.size());
  }
  EXPECT_TRUE(stream.finished);
}

TEST(SplitStream, AShortPieceMakesTheGuessesAfterItStale) {
  SplitStream stream = streamOver(3 * maxSectionBytes);
  SplitPieceJob a, b;
  ASSERT_EQ(nextSplitPiece(stream, a), SplitStep::piece);
  ASSERT_EQ(nextSplitPiece(stream, b), SplitStep::piece);
  pieceWritten(stream, a, 1000);
  EXPECT_FALSE(isCurrentPiece(stream, b));
  SplitPieceJob again;
  ASSERT_EQ(nextSplitPiece(stream, again), SplitStep::piece);
  EXPECT_EQ(again.offset, 1000u);
  EXPECT_EQ(again.bytes.size(), maxSectionBytes);
  EXPECT_EQ(again.bytes[0], 1000 % 251);
  // One piece at a time now, until one comes out full.
  SplitPieceJob held;
  EXPECT_EQ(nextSplitPiece(stream, held), SplitStep::waiting);
  ASSERT_TRUE(isCurrentPiece(stream, again));
  pieceWritten(stream, again, again.bytes.size());
  ASSERT_EQ(nextSplitPiece(stream, held), SplitStep::piece);
  EXPECT_EQ(held.offset, 1000u + maxSectionBytes);
  SplitPieceJob ahead;
  EXPECT_EQ(nextSplitPiece(stream, ahead), SplitStep::piece);
}

TEST(SplitStream, EndsAfterALastPieceThatFilledItsSection) {
  SplitStream stream = streamOver(maxSectionBytes);
  SplitPieceJob a;
  ASSERT_EQ(nextSplitPiece(stream, a), SplitStep::piece);
  EXPECT_FALSE(a.endsFile);  // the end was not yet seen
  pieceWritten(stream, a, a.bytes.size());
  EXPECT_FALSE(stream.finished);
  SplitPieceJob none;
  EXPECT_EQ(nextSplitPiece(stream, none), SplitStep::waiting);
  EXPECT_TRUE(stream.finished);
}

TEST(SplitStream, AnEmptyFileEndsAtOnce) {
  SplitStream stream = streamOver(0);
  SplitPieceJob none;
  EXPECT_EQ(nextSplitPiece(stream, none), SplitStep::waiting);
  EXPECT_TRUE(stream.ended);
  EXPECT_EQ(stream.window.size(), 0u);
}

}  // namespace
}  // namespace quarnel::pack
