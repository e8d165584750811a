// The listing of `dump` and its way back: every crafted file, sound or not,
// comes back byte for byte from its listing; a hand-written listing with
// `auto` fields becomes the section it describes; and each kind of broken
// listing is refused at the line and column where it goes wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/section_decoder.h"
#include "pack/listing/listing_parser.h"
#include "pack/listing/listing_writer.h"
#include "tests/support/bit_stream.h"
#include "tests/support/hex.h"
#include "tests/support/noise.h"
#include "tests/support/sections.h"

namespace quarnel::pack {
namespace {

using test::BitStream;
using test::fromHex;
using test::makeSection;
using test::sampleFile;
using Bytes = std::vector<std::uint8_t>;

// A section holding stream with the ch that ends it on a byte, and the right checksum.
std::string soundSection(const BitStream& stream, int size, int ch = -1, int spare = 0) {
  // A negative ch asks for the stream's own fit. A lit command costs 5 bits besides its bytes, so
  // six literals make 48 + 5 = 53 bits, which is six whole bytes and 5 bits in the last one: ch 5.
  // Passing ch 0, 8 or 200 instead forces the less common fits.
  const int usedCh = ch < 0 ? stream.naturalCh() : ch;
  // The bytes must be built before the section, because the stored checksum is the XOR of all of
  // them, spare ones included. The sum can therefore match even when size is too small for the
  // stream, which lets a row fail on its size alone.
  const Bytes data = stream.bytes(usedCh, spare);
  return makeSection(usedCh, test::xorOf(data), size, data);
}

// The name appears only in failure messages. The listing itself is made under the fixed name "in",
// so a row can be renamed without changing any expected text.
struct CraftedFile {
  const char* name;
  std::string bytes;
};

// Builds the inputs of the round trip. The test that uses them asserts no verdict, only that the
// bytes come back, so sound, damaged, cut and random files can share one table. A new kind of
// listing line needs a row here that makes the writer produce it.
std::vector<CraftedFile> craftedFiles() {
  BitStream text;
  // The copy asks for 9 bytes at distance 3 when only 3 bytes have been written, so it reads bytes
  // that it has itself just produced. With the literals that makes 3 + 9 = 12 bytes, the size
  // given in the row below.
  text.literals({'a', 'b', 'c'}).copy(9, 3);
  BitStream everyByte;
  // 264 bytes is the most one longlit can hold: its n counts from 9 bytes, and 9 + 255 = 264.
  Bytes all(264);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Because 7 is odd, the first 256 products differ modulo 256 and cover every byte value; the
    // last 8 repeat the first ones. Quotes, backslashes, control bytes and bytes above 0x7f thus
    // all pass through the string escapes of the listing.
    all[i] = static_cast<std::uint8_t>(i * 7);
  }
  everyByte.literals(all);
  // With ch 7, bit 7 of the last byte is spare, so the stream does not depend on it and only a
  // spare line can bring the 1 back. The stored 0x60 is the XOR with 0x50 as the last byte; with
  // 0xD0 in its place the XOR is 0xE0.
  std::string spareSet = makeSection(7, 0x60, 4, fromHex("00 A0 90 D0"));  // bit 7 of 0x50 set
  // Three literals (29 bits) under ch 8: the stream ends 3 bits into data
  // byte 0, whose 5 high bits are set.
  BitStream threeLiterals;
  threeLiterals.literals({'x', 'y', 'z'});
  Bytes midByte = threeLiterals.bytes(8);
  midByte[0] = static_cast<std::uint8_t>(midByte[0] | 0xF8);
  BitStream tooLong;
  // Six bytes for a row whose size is 4, so the command asks for more output than there is room
  // for.
  tooLong.literals({'a', 'b', 'c', 'd', 'e', 'f'});
  BitStream farCopy;
  // One byte is written before the copy looks 900 back, far outside the output. The size of 5 in
  // the row is 1 + 4, so the output has room and the distance is the only fault.
  farCopy.literals({'a'}).copy(4, 900);
  BitStream deepZeros;  // ch 200: the first 200 bits come from the last byte, mostly as zeros
  // Two commands of 13 bits each make 26 bits, well inside the 200 that ch assigns to the last
  // byte. Only the first 8 of those are real bits and the others read as 0, which works here
  // because kind, n and the literal byte are all zeros.
  deepZeros.literals({0}).literals({0});
  // Where makeSection has a fifth argument, it sets the packed size apart from the data given.
  // Packed size 4 is below the 10 header bytes and wraps to 65530 data bytes, of which 2 are
  // present; the random body states 210, and the 200 noise bytes appended after the header supply
  // it.
  return {
      {"an empty file", ""},
      {"two sound sections", sampleFile()},
      {"trailing bytes", sampleFile() + "\x01\x02\x03"},
      {"bytes too few for a header", "\x05\x06\x07"},
      {"a truncated last section", sampleFile() + sampleFile().substr(0, 20)},
      {"a header and nothing more", sampleFile().substr(0, 10)},
      {"an overlapping copy", soundSection(text, 12)},
      {"a literal run of every kind of byte", soundSection(everyByte, 264)},
      {"a checksum mismatch",
       makeSection(3, 0x99, 14, Bytes(fromHex("12 A6 36 36 F6 34 04 EE F6 4E 36 26 84 50 A0 07")))},
      {"ch 0: the last byte gives no bits", soundSection(BitStream().literals({'q'}), 1, 0)},
      {"ch 8", soundSection(BitStream().literals({'q', 'r', 's'}), 3, 8)},
      {"ch 200 with bits past the eighth", soundSection(deepZeros, 2, 200)},
      {"ch 255", makeSection(255, 0, 20, fromHex("1F 00"))},
      {"spare bits set in the last byte", spareSet},
      {"unread bytes before the stream", soundSection(text, 12, -1, 3) + "\xAB"},
      {"high bits set after the stream's end", makeSection(8, test::xorOf(midByte), 3, midByte)},
      {"output overflow", soundSection(tooLong, 4)},
      {"copy out of range", soundSection(farCopy, 5)},
      {"stream exhausted in a literal", makeSection(8, 0, 3, fromHex("68 D0 13"))},
      {"stream exhausted in the first bit", makeSection(0, 0, 3, fromHex("55"))},
      {"unpacked size 0", makeSection(3, 0, 0, fromHex("01 02 03"))},
      {"packed size 10: no data", makeSection(3, 0, 4, {})},
      {"packed size below 10", makeSection(3, 0, 4, fromHex("01 02"), 4)},
      {"random bytes", test::noiseBytes(3000, 1)},
      {"random bytes of another kind", test::noiseBytes(777, 2)},
      {"a random section body",
       makeSection(5, 0x11, 300, Bytes(fromHex("")), 10 + 200) + test::noiseBytes(200, 3)},
  };
}

// Runs each file through listFile and then assembleListing. This compares bytes and not wording,
// so the golden listings below are still needed to pin the text.
TEST(StreamListing, AssemblingADumpGivesTheFileBackByteForByte) {
  for (const CraftedFile& file : craftedFiles()) {
    // The files are kept as strings so that pieces can be joined with +, while the writer takes
    // unsigned bytes. The pointer borrows from file.bytes, which outlives the call.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.bytes.data());
    const std::string listing = listFile(bytes, file.bytes.size(), "in");
    const AssembledListing back = assembleListing(listing);
    // A refused listing has no bytes worth comparing, so the test stops here and prints the place
    // of the error with the whole listing.
    ASSERT_TRUE(back.ok) << file.name << ": " << back.error.line << ":" << back.error.column << ": "
                         << back.error.message << "\n"
                         << listing;
    EXPECT_EQ(std::string(back.bytes.begin(), back.bytes.end()), file.bytes) << file.name << "\n"
                                                                             << listing;
  }
}

TEST(StreamListing, DamagedStreamShowsWhereItStopsAndTheRestRaw) {
  BitStream tooLong;
  tooLong.literals({'a', 'b', 'c', 'd', 'e', 'f'});
  // The stream is 53 bits long, giving 7 data bytes and packed = 10 + 7 = 17. The stored checksum
  // 0xf4 is the XOR of all seven.
  const std::string file = soundSection(tooLong, 4);
  const std::string listing =
      listFile(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), "in");
  // The stream is read from the last data byte towards the first, so the stop at @6.0 leaves the
  // low 5 bits of byte 6 and then bytes 0 to 5. The raw line still shows those in file order. Only
  // byte 6 was read before the stop, so the computed checksum is that byte alone, 0x14, and not
  // the stored 0xf4.
  EXPECT_EQ(listing,
            "# quarnel-pack dump of \"in\"\n"
            "# 'quarnel-pack assemble' turns this listing back into the file.\n"
            "section                                 # 1 at offset 0, 7 data bytes\n"
            "  header ch=5 checksum=0xf4 b2=0x00 b3=0x00 size=4 b6=0x00 b7=0x00 packed=17 "
            "# 05 f4 00 00 00 04 00 00 00 11\n"
            "  spare 0b000                           # bits 5-7 of data byte 6, never read\n"
            "  # stopped @6.0 in lit n=5 (6 bytes): output overflow, 4 bytes of output left\n"
            "  rest 0b10100                          # bits 0-4 of data byte 6, from the stop on\n"
            "  raw 66 a6 26 c6 46 86                 # data bytes 0-5, from the stop on\n"
            "  # computed checksum 0x14: damaged (output overflow)\n");
}

// Whole listings of the items whose comments are easiest to get wrong: a
// stream that runs out where a command would start has no bit left to point
// at, and says so as @end; a section states its stored checksum once, in
// its header line, whatever its status; an empty section and an empty file
// say what they are.
TEST(StreamListing, GoldenListingsOfEdgeItems) {
  // Each row is used in both directions: the file must give exactly this listing, and the listing
  // must give the file back.
  struct Golden {
    const char* name;
    std::string file;
    std::string listing;  // after the two opening lines
  };
  // In the first row the one literal lands at out 2 of 3 because output is filled from its end;
  // its 13 bits take 2 data bytes at ch 5. In the second, ch 0 gives no bits from the only byte,
  // yet that byte still counts in the computed checksum 0x55. The longlit rows show n=5 for 14
  // bytes, since its n starts at 9.
  const std::vector<Golden> rows = {
      {"a stream that runs out after a whole command", soundSection(BitStream().literals({'q'}), 3),
       "section                                 # 1 at offset 0, 2 data bytes\n"
       "  header ch=5 checksum=0x8e b2=0x00 b3=0x00 size=3 b6=0x00 b7=0x00 packed=12 "
       "# 05 8e 00 00 00 03 00 00 00 0c\n"
       "  spare 0b000                           # bits 5-7 of data byte 1, never read\n"
       "  lit n=0 \"q\"                           # @1.0 out 2\n"
       "  # stopped @end in a command whose kind was not read: stream exhausted\n"
       "  # computed checksum 0x8e: damaged (stream exhausted)\n"},
      {"ch 0: out of bits before the first command", makeSection(0, 0, 3, fromHex("55")),
       "section                                 # 1 at offset 0, 1 data byte\n"
       "  header ch=0 checksum=0x00 b2=0x00 b3=0x00 size=3 b6=0x00 b7=0x00 packed=11 "
       "# 00 00 00 00 00 03 00 00 00 0b\n"
       "  spare 0b01010101                      # bits 0-7 of data byte 0, never read\n"
       "  # stopped @end in a command whose kind was not read: stream exhausted\n"
       "  # computed checksum 0x55: damaged (stream exhausted)\n"},
      {"a checksum mismatch",
       makeSection(3, 0x99, 14, Bytes(fromHex("12 A6 36 36 F6 34 04 EE F6 4E 36 26 84 50 A0 07"))),
       "section                                 # 1 at offset 0, 16 data bytes\n"
       "  header ch=3 checksum=0x99 b2=0x00 b3=0x00 size=14 b6=0x00 b7=0x00 packed=26 "
       "# 03 99 00 00 00 0e 00 00 00 1a\n"
       "  spare 0b00000                         # bits 3-7 of data byte 15, never read\n"
       "  longlit n=5 \"Hello, world!\\n\"         # @15.0 out 0-13\n"
       "  # computed checksum 0x47: checksum mismatch\n"},
      {"unpacked size 0", makeSection(3, 0x12, 0, fromHex("01")),
       "section                                 # 1 at offset 0, 1 data byte\n"
       "  header ch=3 checksum=0x12 b2=0x00 b3=0x00 size=0 b6=0x00 b7=0x00 packed=11 "
       "# 03 12 00 00 00 00 00 00 00 0b\n"
       "  raw 01                                # data byte 0, not decoded\n"
       "  # empty (unpacked size 0)\n"},
      {"no data bytes", makeSection(3, 0, 4, {}),
       "section                                 # 1 at offset 0, 0 data bytes\n"
       "  header ch=3 checksum=0x00 b2=0x00 b3=0x00 size=4 b6=0x00 b7=0x00 packed=10 "
       "# 03 00 00 00 00 04 00 00 00 0a\n"
       "  # empty (no data bytes)\n"},
      {"one trailing byte", sampleFile().substr(0, 26) + "\x07",
       "section                                 # 1 at offset 0, 16 data bytes\n"
       "  header ch=3 checksum=0x47 b2=0x00 b3=0x00 size=14 b6=0x00 b7=0x00 packed=26 "
       "# 03 47 00 00 00 0e 00 00 00 1a\n"
       "  spare 0b00000                         # bits 3-7 of data byte 15, never read\n"
       "  longlit n=5 \"Hello, world!\\n\"         # @15.0 out 0-13\n"
       "  # computed checksum 0x47: ok\n"
       "trailing                                # at offset 26: 1 trailing byte after the last "
       "section, too few for a header\n"
       "  raw 07                                # file offset 26\n"},
      {"an empty file", "", "# no sections (the file is empty)\n"},
  };
  // These two lines are the same for every row, the empty file included, so they are kept once and
  // put before each expected text.
  const std::string opening =
      "# quarnel-pack dump of \"in\"\n"
      "# 'quarnel-pack assemble' turns this listing back into the file.\n";
  for (const Golden& row : rows) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.file.data());
    const std::string listing = listFile(bytes, row.file.size(), "in");
    // Alignment spaces and comments count here, so a change of wording in the writer must be made
    // in these rows as well.
    EXPECT_EQ(listing, opening + row.listing) << row.name;
    const AssembledListing back = assembleListing(listing);
    // A refused listing also yields no bytes, so for the empty file this check alone tells success
    // from refusal.
    EXPECT_TRUE(back.ok) << row.name;
    EXPECT_EQ(std::string(back.bytes.begin(), back.bytes.end()), row.file) << row.name;
  }
}

// Comments are never read, so a listing in the words of an earlier dump
// (a position of @-1.0, both checksums in the closing comment) assembles as
// it always did.
TEST(StreamListing, ListingsOfEarlierDumpsStillAssemble) {
  // The header states checksum=0x00 although its data byte XORs to 0x55. A stated value is kept as
  // written; only auto asks for a computed one.
  const AssembledListing old = assembleListing(
      "# quarnel-pack dump of \"in\"\n"
      "section                                 # 1 at offset 0, 1 data bytes\n"
      "  header ch=0 checksum=0x00 b2=0x00 b3=0x00 size=3 b6=0x00 b7=0x00 packed=11 "
      "# 00 00 00 00 00 03 00 00 00 0b\n"
      "  spare 0b01010101                      # bits 0-7 of data byte 0, never read\n"
      "  # stopped @-1.0 in a command whose kind was not read: stream exhausted\n"
      "  # checksum 0x55 computed, 0x00 stored: damaged (stream exhausted)\n");
  ASSERT_TRUE(old.ok) << old.error.message;
  // The spare line supplies all 8 bits of the single data byte: 0b01010101 is 0x55, and packed is
  // 10 + 1 = 11.
  const std::string expected = makeSection(0, 0, 3, fromHex("55"));
  EXPECT_EQ(std::string(old.bytes.begin(), old.bytes.end()), expected);
}

// One spare bit is named as one: ch 7 leaves bit 7 alone.
TEST(StreamListing, ASingleSpareBitIsNamedAsOne) {
  // The lit takes 13 bits and copy2 takes 10, so the stream has 23 bits: two whole bytes and 7
  // bits in data byte 2. That makes the automatic ch 7 and leaves a single spare bit.
  const AssembledListing made = assembleListing(
      "section\n  header ch=auto checksum=auto b2=0 b3=0 size=auto b6=0 b7=0 packed=auto\n"
      "  lit \"a\"\n  copy2 d=0\n");
  ASSERT_TRUE(made.ok) << made.error.message;
  // The assembled bytes go straight back to the writer, so the test needs no section bytes written
  // by hand.
  const std::string listing = listFile(made.bytes.data(), made.bytes.size(), "in");
  // Only this line is looked for, which keeps the test independent of the rest of the listing.
  // Several spare bits would read "bits 5-7" instead.
  EXPECT_NE(listing.find("  spare 0b0                             # bit 7 of data byte 2, never "
                         "read\n"),
            std::string::npos)
      << listing;
}

TEST(StreamListing, HandWrittenListingWithAutoFieldsDecodesAsWritten) {
  // Three literals, then 9 bytes copied from distance 3 over themselves.
  const AssembledListing a = assembleListing(
      "section   # made by hand\n"
      "  header ch=auto checksum=auto b2=0x12 b3=0 size=auto b6=0 b7=0 packed=auto\n"
      "  lit \"abc\"\n"
      "  longcopy L=8 d=2\n");
  // The header bytes are indexed below, and a refused listing has none, so the test must stop here
  // on failure.
  ASSERT_TRUE(a.ok) << a.error.message;
  // The lit takes 29 bits and the longcopy 23, together 52: six whole bytes and 4 bits, hence ch
  // 04 and 7 data bytes. Size is 3 + 9 = 0x0C, packed is 10 + 7 = 0x11, and 0x43 is the XOR of the
  // 7 data bytes. The stated b2 of 0x12 stays as given.
  EXPECT_EQ(a.bytes, fromHex("04 43 12 00 00 0C 00 00 00 11 40 01 07 0C 8D 8C 08"));
  // The decoder writes into memory supplied by the caller, so this must hold the full unpacked
  // size of 12.
  Bytes output(12);
  const DecodeResult r =
      decodeSectionChecked(a.bytes.data() + 10, output.data(), a.bytes[0], 7, 12);
  EXPECT_EQ(r.fault, DecodeFault::none);
  // Zero unread bytes means the decoder used all 7 data bytes, so its checksum covers the same
  // bytes as the stored one and the two can be compared.
  EXPECT_EQ(r.unreadBytes, 0);
  EXPECT_EQ(r.checksum, a.bytes[1]);
  // Output fills from the end: "abc" lands at 9 to 11, and the copy then fills 8 down to 0, each
  // byte taken from 3 places higher.
  EXPECT_EQ(std::string(output.begin(), output.end()), "abcabcabcabc");
}

// Line and column both count from 1, and indentation counts towards the column. The message is
// compared in full, so it is part of what the parser must keep.
struct BrokenListing {
  const char* name;
  std::string text;
  std::size_t line;
  std::size_t column;
  const char* message;
};

const std::string autoHeader =
    "section\nheader ch=auto checksum=auto b2=0 b3=0 size=auto b6=0 b7=0 packed=auto\n";

TEST(StreamListing, BrokenListingsAreRefusedWhereTheyGoWrong) {
  // Most rows break one thing in an otherwise plausible listing. In the ch=12 row, the first 5
  // bits of the lit and three ones of 0xff fill the 8 real bits, so the ninth bit would have to be
  // a 1 where only 0 can be read. In the last row, 29 bits need 4 data bytes, so packed should be
  // 14.
  const std::vector<BrokenListing> rows = {
      {"a command before any section", "lit \"abc\"\n", 1, 1,
       "expected section, truncated or trailing, found 'lit'"},
      {"no header", "section\nlit \"a\"\n", 2, 1, "expected header, found 'lit'"},
      {"a section that ends before its header", "section\n", 1, 1,
       "expected a header line after section"},
      {"a header field missing", "section\nheader ch=3\n", 2, 12,
       "expected checksum= on this line"},
      {"a header field twice", "section\nheader ch=3 ch=4\n", 2, 13, "ch= given twice"},
      {"an unknown header field", "section\nheader ch=3 b4=0\n", 2, 13,
       "expected ch=, checksum=, b2=, b3=, size=, b6=, b7= or packed=, found 'b4'"},
      {"a byte field out of range",
       "section\nheader ch=3 checksum=256 b2=0 b3=0 size=1 b6=0 b7=0 packed=11\n", 2, 22,
       "expected a number for checksum from 0 to 255, found '256'"},
      {"auto in an unused byte",
       "section\nheader ch=3 checksum=0 b2=auto b3=0 size=1 b6=0 b7=0 packed=11\n", 2, 27,
       "expected a number for b2 (only ch, checksum, size and packed may be auto), found 'auto'"},
      {"auto in a truncated section",
       "truncated\nheader ch=auto checksum=0 b2=0 b3=0 size=0 b6=0 b7=0 packed=20\n", 2, 11,
       "a truncated section states its header in full: expected a number, found 'auto'"},
      {"an unterminated string", autoHeader + "lit \"abc\n", 3, 5,
       "expected a closing '\"' for the string started here"},
      {"an unknown escape", autoHeader + "lit \"ab\\q\"\n", 3, 8,
       "expected an escape \\\" \\\\ \\n \\t \\r or \\xHH, found '\\q'"},
      {"a control character", autoHeader + "lit \"a\" \x01\n", 3, 9,
       "expected a word, '=', a string or '#', found '\\x01'"},
      {"n not matching the string", autoHeader + "lit n=3 \"abc\"\n", 3, 7,
       "n=3 states 4 bytes, the string holds 3: expected n=2 or no n"},
      {"too many bytes for lit", autoHeader + "lit \"abcdefghi\"\n", 3, 5,
       "lit holds 1 to 8 bytes (longlit holds more), found 9"},
      {"too few bytes for longlit", autoHeader + "longlit \"abc\"\n", 3, 9,
       "longlit holds 9 to 264 bytes (lit holds fewer), found 3"},
      {"a distance too far for its kind", autoHeader + "lit \"a\"\ncopy2 d=256\n", 4, 9,
       "expected d from 0 to 255, found '256'"},
      {"a copy field missing", autoHeader + "lit \"a\"\nlongcopy d=3\n", 4, 13,
       "expected L= on this line"},
      {"a field without '='", autoHeader + "lit \"a\"\ncopy2 d 3\n", 4, 9, "expected '=' after d"},
      {"something after the statement", autoHeader + "lit \"a\" extra\n", 3, 9,
       "expected the end of the line or '#', found 'extra'"},
      {"a bad hex byte", autoHeader + "raw 0g\n", 3, 5,
       "expected a hex byte such as 4f, found '0g'"},
      {"a raw line without bytes", autoHeader + "raw\n", 3, 4, "expected a hex byte such as 4f"},
      {"bad bits", autoHeader + "rest 0b2\n", 3, 6,
       "expected bits such as 0b101 (1 to 8 binary digits), found '0b2'"},
      {"spare after a command", autoHeader + "lit \"ab\"\nspare 0b1\n", 4, 1,
       "expected a command, rest, raw, section, truncated or trailing, found 'spare'"},
      {"a command after raw bytes", "trailing\nraw 01\nlit \"a\"\n", 3, 1,
       "expected raw, section, truncated or trailing, found 'lit'"},
      {"spare bits that do not fit ch",
       "section\nheader ch=1 checksum=0 b2=0 b3=0 size=1 b6=0 b7=0 packed=auto\nspare 0b11\n"
       "lit \"a\"\n",
       3, 1, "expected 7 spare bits (8 - ch), found 2"},
      {"a stream ending inside a byte",
       "section\nheader ch=8 checksum=auto b2=0 b3=0 size=auto b6=0 b7=0 packed=auto\n"
       "lit \"a\"\n",
       3, 1, "the stream ends inside a byte: expected a rest line with 3 bits"},
      {"a one where ch above 8 reads zeros",
       "section\nheader ch=12 checksum=auto b2=0 b3=0 size=auto b6=0 b7=0 packed=auto\n"
       "  lit \"\\xff\"\n  rest 0b0000000\n",
       3, 3,
       "with ch above 8 the bits past the eighth of the last data byte read as 0, and this "
       "command puts a 1 there"},
      {"packed not matching the data",
       "section\nheader ch=auto checksum=0 b2=0 b3=0 size=auto b6=0 b7=0 packed=20\nlit \"abc\"\n",
       2, 64, "packed=20 states 10 data bytes, the section holds 4: expected packed=14"},
  };
  // The checks in this loop do not stop the test, so one run reports every row that differs.
  for (const BrokenListing& row : rows) {
    const AssembledListing a = assembleListing(row.text);
    EXPECT_FALSE(a.ok) << row.name;
    // A refusal hands back no partial file, even when earlier lines of the listing were valid.
    EXPECT_TRUE(a.bytes.empty()) << row.name;
    EXPECT_EQ(a.error.line, row.line) << row.name;
    EXPECT_EQ(a.error.column, row.column) << row.name;
    EXPECT_EQ(a.error.message, row.message) << row.name;
  }
}

}  // namespace
}  // namespace quarnel::pack
