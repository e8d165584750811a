// The whole-file C calls on their own: the size bound and the data that
// reaches it, every error code of every call, destinations one byte too
// small, and what a call leaves alone when it refuses.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "quarnel/quarnel.h"
#include "tests/codec/encoder_samples.h"
#include "tests/library/file_api_cases.h"

namespace quarnel {
namespace {

using test::Bytes;

// Every pair of bytes exactly once in 65536 bytes, repeated: no copy of two
// bytes or more is within reach anywhere, so only literals state it.
Bytes pairsOnce(std::size_t size) {
  // The cycle is a de Bruijn sequence for pairs over 256 values, joined from Lyndon words: 256
  // words of one byte and 32640 of two make 256 + 65280 = 65536 bytes.
  Bytes cycle;
  // The word is a[1] and a[2]; a[0] stays 0 and only gives the first step a value to copy.
  std::uint8_t a[3] = {};
  // t is the place to fill next and p the length of the word's period so far. A std::function, so
  // that the lambda can call itself by name.
  const std::function<void(int, int)> extend = [&](int t, int p) {
    if (t > 2) {
      if (2 % p == 0) {
        // Adds one period: the word 0 0 has period 1 and adds a single 0, the word 0 1 adds both
        // bytes. The cycle therefore starts 0, 0 1, 0 2, and ends with a single 255.
        cycle.insert(cycle.end(), a + 1, a + p + 1);
      }
      return;
    }
    // Repeating the byte p places back keeps the period; each larger byte in the loop below starts
    // a period of length t instead. This order is what makes the joined words hold every pair
    // once.
    a[t] = a[t - p];
    extend(t + 1, p);
    for (int j = a[t - p] + 1; j < 256; ++j) {
      a[t] = static_cast<std::uint8_t>(j);
      extend(t + 1, t);
    }
  };
  extend(1, 1);
  Bytes out;
  // Whole cycles first, then the cut. The seam adds no repeat, because 255 followed by 0 occurs
  // nowhere else in the cycle.
  while (out.size() < size) {
    out.insert(out.end(), cycle.begin(), cycle.end());
  }
  out.resize(size);
  return out;
}

TEST(PairsOnce, HoldsEveryPairOfBytesOnce) {
  const Bytes cycle = pairsOnce(65536);
  std::set<int> pairs;
  for (std::size_t i = 0; i < cycle.size(); ++i) {
    // The last byte is paired with the first, as the sequence is a ring. 65536 starting places
    // with 65536 different pairs leave no pair out and none twice.
    pairs.insert(cycle[i] << 8 | cycle[(i + 1) % cycle.size()]);
  }
  EXPECT_EQ(pairs.size(), 65536u);
}

// The room is exactly the bound, so a bound set too low comes back as a negative code instead of a
// size.
std::int64_t compressedSize(const Bytes& payload) {
  const std::int64_t bound = quarnel_compress_bound(payload.size());
  Bytes out(static_cast<std::size_t>(bound));
  return quarnel_compress(payload.data(), payload.size(), out.data(), out.size());
}

// Sizes around the edges of literal runs (1, 8, 9, 264, 265) and of
// sections: 65185 bytes is the longest piece of literals alone that fits.
class BoundReached : public testing::TestWithParam<std::size_t> {};

TEST_P(BoundReached, ByDataWithoutRepeats) {
  const Bytes payload = pairsOnce(GetParam());
  // Equality shows that the bound is no larger than it has to be: one byte packs to 12, and the
  // bound for one byte is 12.
  EXPECT_EQ(compressedSize(payload), quarnel_compress_bound(payload.size()));
}

// 65186 is one byte past a full section of literals and costs a second one: 65535 + 12 = 65547
// bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, BoundReached,
                         testing::Values(1, 8, 9, 16, 17, 263, 264, 265, 272, 273, 65185, 65186,
                                         65535, 65536, 2 * 65185, 2 * 65185 + 9, 3 * 65535 + 1));

TEST(Bound, IsNeverExceededAndRandomDataComesClose) {
  struct Case {
    const char* name;
    Bytes payload;
  };
  const Case cases[] = {
      {"random", test::randomBytes(3 * 65535 + 1, 21)},
      {"random, small alphabet", test::randomBytes(100000, 22, 16)},
      {"text", test::wordyText(150000)},
      {"zeros", Bytes(150000, 0)},
      {"varied runs", test::variedRuns(150000, 23)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t bound = quarnel_compress_bound(c.payload.size());
    const std::int64_t size = compressedSize(c.payload);
    // A negative code would pass as being at most the bound, so it is ruled out first.
    ASSERT_GT(size, 0) << quarnel_error_name(size);
    EXPECT_LE(size, bound);
  }
  // Random bytes hold a copy now and then, and little else.
  const Bytes random = test::randomBytes(3 * 65535 + 1, 24);
  const std::int64_t bound = quarnel_compress_bound(random.size());
  // One five-hundredth of the bound is a little under 400 bytes here, the allowance for chance
  // copies.
  EXPECT_GE(compressedSize(random), bound - bound / 500);
}

TEST(Bound, GrowsByWholeSectionsAndRefusesWhatNoBufferHolds) {
  EXPECT_EQ(quarnel_compress_bound(0), 0);
  EXPECT_EQ(quarnel_compress_bound(65185), 65535);
  EXPECT_EQ(quarnel_compress_bound(10 * 65185), 10 * 65535);
  // The byte left over needs a section of its own, a 10-byte header and 2 bytes of data.
  EXPECT_EQ(quarnel_compress_bound(10 * 65185 + 1), 10 * 65535 + 12);
  // The packed size could be larger than SIZE_MAX itself, so the answer is a code and not a
  // wrapped number. A quarter of it still leaves headroom.
  EXPECT_EQ(quarnel_compress_bound(SIZE_MAX), QUARNEL_ERROR_INPUT_TOO_LARGE);
  const std::int64_t large = quarnel_compress_bound(SIZE_MAX / 4);
  EXPECT_GT(large, 0);
}

// ---- error codes ---------------------------------------------------------

struct ErrorCase {
  const char* name;
  // A call and not its arguments, since the rows use different functions. It runs inside the test,
  // so buffers made in a lambda live just long enough.
  std::function<std::int64_t()> call;
  // Can also be the result of a call that succeeds, such as 12 for PrefixExactRoom.
  std::int64_t error;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, AreReturnedAsTheirCodes) {
  const std::int64_t got = GetParam().call();
  EXPECT_EQ(got, GetParam().error) << quarnel_error_name(got);
}

const Bytes& aPayload() {
  // 131075 bytes, more than two sections can state, so the file has at least three and its first
  // ends well before the payload does. Built on first use and shared by the tests, which take
  // copies to change anything.
  static const Bytes payload = test::wordyText(2 * 65535 + 5);
  return payload;
}

const Bytes& aFile() {
  static const Bytes file = test::compressed(aPayload());
  return file;
}

// The decompressedSize of the file's first section.
std::size_t firstUnpackedSize() {
  // Bytes 4 and 5 of the header, high byte first: 0x12 and 0x34 give 0x1234. Reading it here
  // spares the tests from assuming where the encoder cuts.
  return std::size_t{aFile()[4]} << 8 | aFile()[5];
}

std::int64_t decompressInto(const Bytes& file, std::size_t capacity) {
  Bytes room(capacity);
  return quarnel_decompress(file.data(), file.size(), room.data(), room.size());
}

// With capacity 0 the walk gives the record without decoding into a buffer, so no section is
// refused for lack of room.
std::int64_t walkInto(const Bytes& file, std::size_t offset, std::size_t capacity) {
  quarnel_section s{};
  Bytes room(capacity);
  return quarnel_walk(file.data(), file.size(), offset, &s, room.data(), room.size());
}

std::int64_t prefixInto(const Bytes& payload, std::size_t capacity) {
  Bytes room(capacity);
  // Starts at a value other than 0, so that a call which never sets it is noticed. If an error
  // leaves it non-zero the function returns 1, which no row expects, and the row fails.
  std::size_t consumed = 99;
  const std::int64_t n =
      quarnel_encode_prefix(payload.data(), payload.size(), room.data(), room.size(), &consumed);
  return n < 0 && consumed != 0 ? 1 : n;  // an error leaves consumed 0
}

// At namespace scope, so the lambdas below can use it without a capture.
const Bytes kByte{0x41};

// Null pointers come with and without a size. A null destination with capacity 100 is a null
// buffer, with capacity 0 it is merely no room, and with nothing to write that is enough. The same
// holds for sources: null with 0 bytes is an empty payload or an empty file.
INSTANTIATE_TEST_SUITE_P(
    Calls, Errors,
    testing::Values(
        ErrorCase{"CompressNullSource",
                  [] {
                    Bytes out(100);
                    return quarnel_compress(nullptr, 3, out.data(), out.size());
                  },
                  QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"CompressNullDestination",
                  [] { return quarnel_compress(kByte.data(), 1, nullptr, 100); },
                  QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"CompressNoRoom", [] { return quarnel_compress(kByte.data(), 1, nullptr, 0); },
                  QUARNEL_ERROR_CAPACITY_TOO_SMALL},
        ErrorCase{"CompressNothingIntoNothing",
                  [] { return quarnel_compress(nullptr, 0, nullptr, 0); }, 0},
        ErrorCase{"CompressOneByteTooLittleRoom",
                  [] {
                    // aFile() is this payload packed, so its size is exactly what the call needs.
                    Bytes out(aFile().size() - 1);
                    return quarnel_compress(aPayload().data(), aPayload().size(), out.data(),
                                            out.size());
                  },
                  QUARNEL_ERROR_CAPACITY_TOO_SMALL},
        ErrorCase{"PrefixOfNothing", [] { return prefixInto({}, 100); }, QUARNEL_ERROR_EMPTY},
        ErrorCase{"PrefixOneByteTooLittleRoom", [] { return prefixInto(kByte, 11); },
                  QUARNEL_ERROR_CAPACITY_TOO_SMALL},
        ErrorCase{"PrefixExactRoom", [] { return prefixInto(kByte, 12); }, 12},
        ErrorCase{"PrefixNullConsumed",
                  [] {
                    Bytes out(100);
                    return quarnel_encode_prefix(kByte.data(), 1, out.data(), out.size(), nullptr);
                  },
                  QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"PrefixNullSource",
                  [] {
                    Bytes out(100);
                    std::size_t consumed = 0;
                    return quarnel_encode_prefix(nullptr, 1, out.data(), out.size(), &consumed);
                  },
                  QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"SizeNullSource", [] { return quarnel_decompressed_size(nullptr, 1); },
                  QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"SizeOfNothing", [] { return quarnel_decompressed_size(nullptr, 0); }, 0},
        ErrorCase{"SizeCutShort",
                  [] { return quarnel_decompressed_size(aFile().data(), aFile().size() - 1); },
                  QUARNEL_ERROR_TRUNCATED},
        ErrorCase{"SizeTrailingBytes",
                  [] {
                    // A single byte cannot hold a header, so it counts as trailing and not as a
                    // section cut short.
                    Bytes file = aFile();
                    file.push_back(0);
                    return quarnel_decompressed_size(file.data(), file.size());
                  },
                  QUARNEL_ERROR_TRAILING_BYTES},
        // The headers alone are read: a broken checksum goes unseen.
        ErrorCase{"SizeReadsNoData",
                  [] {
                    const Bytes file = test::withChecksumOff(aFile(), 0);
                    return quarnel_decompressed_size(file.data(), file.size());
                  },
                  2 * 65535 + 5},
        ErrorCase{"DecompressNullSource",
                  [] {
                    Bytes out(100);
                    return quarnel_decompress(nullptr, 1, out.data(), out.size());
                  },
                  QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"DecompressNullDestination",
                  [] { return quarnel_decompress(aFile().data(), aFile().size(), nullptr, 9); },
                  QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"DecompressOneByteTooLittleRoom",
                  [] { return decompressInto(aFile(), aPayload().size() - 1); },
                  QUARNEL_ERROR_CAPACITY_TOO_SMALL},
        ErrorCase{"DecompressExactRoom", [] { return decompressInto(aFile(), aPayload().size()); },
                  2 * 65535 + 5},
        ErrorCase{"DecompressNoRoom", [] { return decompressInto(aFile(), 0); },
                  QUARNEL_ERROR_CAPACITY_TOO_SMALL},
        // A section's verdict comes before the room for it.
        ErrorCase{"DecompressBrokenWithoutRoom",
                  [] { return decompressInto(test::withChecksumOff(aFile(), 0), 0); },
                  QUARNEL_ERROR_CHECKSUM_MISMATCH},
        ErrorCase{"DecompressRoomOnlyForTheFirstSection",
                  [] {
                    const std::size_t firstSize = firstUnpackedSize();
                    // The first section fits to the byte, so it is the second that finds no room.
                    return decompressInto(aFile(), firstSize);
                  },
                  QUARNEL_ERROR_CAPACITY_TOO_SMALL},
        ErrorCase{
            "WalkNullSection",
            [] { return quarnel_walk(aFile().data(), aFile().size(), 0, nullptr, nullptr, 0); },
            QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"WalkNullSource",
                  [] {
                    quarnel_section s{};
                    return quarnel_walk(nullptr, 5, 0, &s, nullptr, 0);
                  },
                  QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"WalkNullDestinationWithCapacity",
                  [] {
                    quarnel_section s{};
                    return quarnel_walk(aFile().data(), aFile().size(), 0, &s, nullptr, 10);
                  },
                  QUARNEL_ERROR_NULL_BUFFER},
        ErrorCase{"WalkAtTheEnd", [] { return walkInto(aFile(), aFile().size(), 0); }, 0},
        ErrorCase{"WalkPastTheEnd", [] { return walkInto(aFile(), aFile().size() + 1, 0); },
                  QUARNEL_ERROR_BAD_OFFSET},
        ErrorCase{"WalkEmptyFile",
                  [] {
                    quarnel_section s{};
                    // Offset 0 is already the end of an empty file, so the walk returns 0 without
                    // needing a source.
                    return quarnel_walk(nullptr, 0, 0, &s, nullptr, 0);
                  },
                  0},
        ErrorCase{"WalkOneByteTooLittleRoom",
                  [] {
                    const std::size_t firstSize = firstUnpackedSize();
                    return walkInto(aFile(), 0, firstSize - 1);
                  },
                  QUARNEL_ERROR_CAPACITY_TOO_SMALL},
        // Trailing bytes decode to nothing, whatever their header would say.
        ErrorCase{"WalkTrailingBytesWithoutRoom",
                  [] {
                    // Six bytes are too few for a header, and the result 6 is their number. The 7
                    // lies where the low byte of decompressedSize would be, yet it asks for no
                    // room.
                    return walkInto({0x00, 0x00, 0x00, 0x00, 0x00, 0x07}, 0, 0);
                  },
                  6}),
    [](const testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

TEST(Walk, LeavesSectionAndDestinationAloneWhenTheRoomIsTooSmall) {
  const Bytes& file = aFile();
  const std::size_t firstSize = firstUnpackedSize();
  quarnel_section s;
  // memset sets padding bytes too, which an initialiser need not do. The memcmp below covers the
  // whole record and would otherwise compare bytes that hold no set value.
  std::memset(&s, 0xA5, sizeof s);
  Bytes room(firstSize - 1, 0xEE);
  EXPECT_EQ(quarnel_walk(file.data(), file.size(), 0, &s, room.data(), room.size()),
            QUARNEL_ERROR_CAPACITY_TOO_SMALL);
  quarnel_section untouched;
  std::memset(&untouched, 0xA5, sizeof untouched);
  EXPECT_EQ(std::memcmp(&s, &untouched, sizeof s), 0);
  EXPECT_EQ(room, Bytes(firstSize - 1, 0xEE));
}

TEST(Walk, WritesOnlyTheDecodedBytesOfARoomyDestination) {
  const Bytes& file = aFile();
  quarnel_section s{};
  // Larger than any section decodes to, so there are bytes behind the output to check.
  Bytes room(70000, 0xEE);
  const std::int64_t n = quarnel_walk(file.data(), file.size(), 0, &s, room.data(), room.size());
  ASSERT_GT(n, 0);
  EXPECT_EQ(s.status, QUARNEL_STATUS_OK);
  // The first section holds the start of the payload, up to where the encoder cut it.
  EXPECT_EQ(Bytes(room.begin(), room.begin() + s.unpacked_size),
            Bytes(aPayload().begin(), aPayload().begin() + s.unpacked_size));
  EXPECT_EQ(Bytes(room.begin() + s.unpacked_size, room.end()),
            Bytes(70000 - s.unpacked_size, 0xEE));
}

// Bindings lay the record out field by field in their own terms (ctypes,
// for one), so its layout is part of the interface.
TEST(SectionRecord, KeepsItsLayout) {
  EXPECT_EQ(offsetof(quarnel_section, offset), 0u);
  EXPECT_EQ(offsetof(quarnel_section, size), 8u);
  EXPECT_EQ(offsetof(quarnel_section, header), 16u);
  // The 10 header bytes from 16 on end here. Two one-byte fields then bring unpacked_size to 28, a
  // multiple of 4, without padding.
  EXPECT_EQ(offsetof(quarnel_section, ch), 26u);
  EXPECT_EQ(offsetof(quarnel_section, checksum), 27u);
  EXPECT_EQ(offsetof(quarnel_section, unpacked_size), 28u);
  EXPECT_EQ(offsetof(quarnel_section, packed_size), 32u);
  EXPECT_EQ(offsetof(quarnel_section, data_length), 36u);
  EXPECT_EQ(offsetof(quarnel_section, status), 40u);
  EXPECT_EQ(offsetof(quarnel_section, fault), 44u);
  EXPECT_EQ(offsetof(quarnel_section, computed_checksum), 48u);
  EXPECT_EQ(offsetof(quarnel_section, unread_bytes), 52u);
  EXPECT_EQ(offsetof(quarnel_section, missing_bytes), 56u);
  // A binding steps through an array of records by this size. The last field starts at 56, and 64
  // is a multiple of the 8-byte alignment that a 64-bit offset commonly has.
  EXPECT_EQ(sizeof(quarnel_section), 64u);
}

TEST(Names, AreOwnForEveryStatusAndFaultAndNeverNull) {
  // A text's index is the status's number, so giving a constant another number fails here as well
  // as changing a text.
  const char* const statuses[] = {"ok",    "checksum mismatch", "damaged", "truncated",
                                  "empty", "trailing bytes"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(quarnel_status_name(i), statuses[i]);
  }
  const char* const faults[] = {"none", "stream exhausted", "output overflow", "copy out of range"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(quarnel_fault_name(i), faults[i]);
  }
  // -1 and 6 are the nearest numbers outside the six statuses; a lookup by index has to check both
  // ends.
  for (const std::int32_t outside : {-1, 6, 1000, INT32_MIN}) {
    EXPECT_STREQ(quarnel_status_name(outside), "unknown");
  }
  // Faults have four numbers, so 4 is already unknown here although it is a valid status.
  for (const std::int32_t outside : {-1, 4, 1000, INT32_MAX}) {
    EXPECT_STREQ(quarnel_fault_name(outside), "unknown");
  }
  EXPECT_STREQ(quarnel_error_name(QUARNEL_ERROR_TRAILING_BYTES), "trailing bytes");
  EXPECT_STREQ(quarnel_error_name(QUARNEL_ERROR_BAD_OFFSET), "bad offset");
}

}  // namespace
}  // namespace quarnel
