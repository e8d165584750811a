// The whole-file C calls against the built quarnel-pack: quarnel_compress
// writes what `create --split` writes, quarnel_decompress gives what
// `extract -c` gives, and quarnel_walk says of every entry what
// `list --json` says. Buffers have exactly the sizes passed, so the
// sanitizer build sees a stray access.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "quarnel/quarnel.h"
#include "tests/codec/encoder_samples.h"
#include "tests/library/file_api_cases.h"

namespace quarnel {
namespace {

using test::asBytes;
using test::asText;
using test::BrokenFile;
using test::Bytes;
using test::runPack;

// ---- quarnel_compress and quarnel_encode_prefix -------------------------

struct PayloadCase {
  const char* name;
  // May be empty; the calls then succeed with 0 bytes.
  Bytes payload;
};

void PrintTo(const PayloadCase& c, std::ostream* os) {
  *os << c.name;
}

// Each payload runs twice: once whole against the program, once cut section by section with
// quarnel_encode_prefix.
class Compress : public testing::TestWithParam<PayloadCase> {};

TEST_P(Compress, WritesWhatCreateSplitWrites) {
  const Bytes& payload = GetParam().payload;
  // The payload goes in on standard input and the packed file comes back on standard output, so
  // run.out is the reference the library's bytes are held to.
  const test::ProgramRun run = runPack({"create", "-q", "--split", "-", "-"}, payload);
  const std::int64_t bound = quarnel_compress_bound(payload.size());
  ASSERT_GE(bound, 0);
  // The bound covers the worst payload of this size, so this first call cannot lack room; the
  // vector is then cut to the n bytes used.
  Bytes out(static_cast<std::size_t>(bound));
  const std::int64_t n = quarnel_compress(payload.data(), payload.size(), out.data(), out.size());
  ASSERT_GE(n, 0) << quarnel_error_name(n);
  out.resize(static_cast<std::size_t>(n));
  // An empty FILE adds no section, as an empty payload makes no bytes.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(asText(out), run.out) << "the bytes of create --split";
  EXPECT_EQ(n == 0, payload.empty());

  // Exactly the room it needs is enough; a byte less is not.
  Bytes exact(out.size());
  EXPECT_EQ(quarnel_compress(payload.data(), payload.size(), exact.data(), exact.size()), n);
  EXPECT_EQ(exact, out);
  // An empty result has no byte to take away, and size() - 1 would wrap.
  if (n > 0) {
    Bytes short1(out.size() - 1);
    EXPECT_EQ(quarnel_compress(payload.data(), payload.size(), short1.data(), short1.size()),
              QUARNEL_ERROR_CAPACITY_TOO_SMALL);
  }

  // Back to the payload, and its size from the headers.
  EXPECT_EQ(quarnel_decompressed_size(out.data(), out.size()),
            static_cast<std::int64_t>(payload.size()));
  Bytes back(payload.size());
  EXPECT_EQ(quarnel_decompress(out.data(), out.size(), back.data(), back.size()),
            static_cast<std::int64_t>(payload.size()));
  EXPECT_EQ(back, payload);
}

// The first section of the split, one call at a time, is the same run.
TEST_P(Compress, EncodePrefixCutsWhereCompressDoes) {
  const Bytes& payload = GetParam().payload;
  Bytes sections;
  std::size_t at = 0;
  Bytes section(QUARNEL_SECTION_MAX);
  // Each call packs as much of the rest as one section holds and reports it in consumed, by which
  // at moves on. An empty payload makes no call, since quarnel_encode_prefix refuses 0 bytes.
  while (at < payload.size()) {
    std::size_t consumed = 0;
    const std::int64_t n = quarnel_encode_prefix(payload.data() + at, payload.size() - at,
                                                 section.data(), section.size(), &consumed);
    ASSERT_GT(n, 10) << quarnel_error_name(n);
    // With nothing consumed the loop would never end, so the test stops here instead.
    ASSERT_GT(consumed, 0u);
    ASSERT_LE(consumed, static_cast<std::size_t>(QUARNEL_SECTION_MAX));
    // Only the first n bytes belong to this section; the rest may be left over from the one
    // before.
    sections.insert(sections.end(), section.begin(), section.begin() + n);
    at += consumed;
  }
  EXPECT_EQ(sections, test::compressed(payload));
}

// The sizes lie around 65535, the most input one section can state. Random bytes grow when packed,
// so for Incompressible the packed size and not the input size ends a section.
INSTANTIATE_TEST_SUITE_P(
    Payloads, Compress,
    testing::Values(PayloadCase{"Nothing", {}}, PayloadCase{"OneByte", {0x41}},
                    PayloadCase{"OneSectionFull", test::wordyText(65535)},
                    PayloadCase{"OneByteMore", test::wordyText(65536)},
                    PayloadCase{"ThreeSectionsAndAByte", test::wordyText(3 * 65535 + 1)},
                    PayloadCase{"Incompressible", test::randomBytes(2 * 65535 + 17, 11)},
                    PayloadCase{"RealText", test::realText()},
                    PayloadCase{"LongRunOfOneByte", Bytes(200000, 0x00)}),
    [](const testing::TestParamInfo<PayloadCase>& param) { return std::string(param.param.name); });

// ---- quarnel_decompress and quarnel_walk on broken files -----------------

// The fields of one section object of list --json, as written.
using JsonObject = std::map<std::string, std::string>;

// A scan for this one output and not a JSON parser: an object starts at its "number" key and ends
// at the next closing brace, so objects must be flat and strings free of braces and escaped
// quotes. Values stay as written, so "ch": 5 gives 5, while "status": "ok" gives ok with its
// quotes.
std::vector<JsonObject> listedSections(const std::string& json) {
  std::vector<JsonObject> sections;
  for (std::size_t at = json.find("{\"number\""); at != std::string::npos;
       at = json.find("{\"number\"", at + 1)) {
    JsonObject fields;
    const std::size_t end = json.find('}', at);
    std::size_t key = json.find('"', at);
    while (key != std::string::npos && key < end) {
      const std::size_t keyEnd = json.find('"', key + 1);
      const std::size_t valueStart = keyEnd + 3;  // past '": '
      std::size_t valueEnd = valueStart;
      // A string may contain a comma, so the search for the end of the field starts behind its
      // closing quote. A number or null is searched from its first character.
      if (json[valueStart] == '"') {
        valueEnd = json.find('"', valueStart + 1) + 1;
      }
      valueEnd = json.find_first_of(",}", valueEnd);
      fields[json.substr(key + 1, keyEnd - key - 1)] =
          json.substr(valueStart, valueEnd - valueStart);
      // After the last field this finds a quote beyond end, or none, and either ends the loop.
      key = json.find('"', valueEnd);
    }
    sections.push_back(fields);
  }
  return sections;
}

// Gives text the form in which listedSections keeps a string, quotes included.
std::string quoted(const char* text) {
  return std::string("\"") + text + "\"";
}

// The record marks a value it does not have with a negative number, where the JSON writes null.
std::string nullOr(std::int32_t value) {
  return value < 0 ? "null" : std::to_string(value);
}

// The walk's entries, each checked into a destination of exactly its
// unpacked size; the decoded bytes of each go to decoded.
std::vector<quarnel_section> walkAll(const Bytes& file, std::vector<Bytes>* decoded = nullptr) {
  std::vector<quarnel_section> entries;
  std::size_t offset = 0;
  for (;;) {
    quarnel_section s{};
    // A null destination of capacity 0 asks for the record alone. The section is still judged in
    // full: the second call, which does decode into a buffer, must report the same status and
    // checksum.
    const std::int64_t n = quarnel_walk(file.data(), file.size(), offset, &s, nullptr, 0);
    // ASSERT_GE would not compile here, as it returns from a void function only; the break below
    // ends the loop on an error as well as at the end of the file.
    EXPECT_GE(n, 0) << quarnel_error_name(n);
    if (n <= 0) {
      break;
    }
    EXPECT_EQ(s.offset, offset);
    EXPECT_EQ(static_cast<std::uint64_t>(n), s.size);
    if (decoded != nullptr) {
      // Sized by the first call's record. If the walk left a byte unwritten, the fill would show
      // up when the bytes are compared with an extracted file.
      Bytes output(s.unpacked_size, 0xEE);
      quarnel_section again{};
      EXPECT_EQ(
          quarnel_walk(file.data(), file.size(), offset, &again, output.data(), output.size()), n);
      EXPECT_EQ(again.status, s.status);
      EXPECT_EQ(again.computed_checksum, s.computed_checksum);
      // Trailing bytes decode to nothing, so output would hold only fill. An empty element is
      // pushed all the same to keep decoded and entries at equal indexes.
      decoded->push_back(s.status == QUARNEL_STATUS_TRAILING_BYTES ? Bytes{} : output);
    }
    entries.push_back(s);
    offset += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(offset, file.size()) << "the walk covers the file";
  return entries;
}

class BrokenFiles : public testing::TestWithParam<BrokenFile> {};

TEST_P(BrokenFiles, DecompressGivesWhatExtractJoins) {
  const BrokenFile& c = GetParam();
  const test::ProgramRun run = runPack({"extract", "-c", "-"}, c.file);
  const std::int64_t size = quarnel_decompressed_size(c.file.data(), c.file.size());
  // The size call refuses a file that is cut short or has trailing bytes. Room for four sections
  // of the largest size serves then, so that the decoder's own error is the one seen.
  Bytes room(size >= 0 ? static_cast<std::size_t>(size) : 4 * 65535);
  const std::int64_t n = quarnel_decompress(c.file.data(), c.file.size(), room.data(), room.size());
  if (c.error == 0) {
    ASSERT_GE(n, 0) << quarnel_error_name(n);
    EXPECT_EQ(n, size);
    EXPECT_EQ(asText(Bytes(room.begin(), room.begin() + n)), run.out);
    // An empty file is an empty payload here, "no sections" to extract.
    EXPECT_EQ(run.exitStatus, c.file.empty() ? 1 : 0) << run.err;
    return;
  }
  EXPECT_EQ(n, c.error) << quarnel_error_name(n);
  EXPECT_EQ(run.exitStatus, 1);
  ASSERT_LE(run.out.size(), room.size());
  // Sections decoded before the error must already be in room, in order. What follows them there
  // is not compared.
  EXPECT_EQ(asText(room).substr(0, run.out.size()), run.out)
      << "the bytes before the section that ends it";
  // What stops extract is the walk's first entry that is not ok, and what
  // extract wrote is the sections before it.
  std::uint64_t before = 0;
  for (const quarnel_section& s : walkAll(c.file)) {
    if (s.status != QUARNEL_STATUS_OK) {
      // A status and the error code for the same finding share one text, so the names connect the
      // two sets of numbers.
      EXPECT_EQ(std::string(quarnel_status_name(s.status)), quarnel_error_name(c.error));
      break;
    }
    before += s.unpacked_size;
  }
  EXPECT_EQ(before, run.out.size());
}

TEST_P(BrokenFiles, WalkSaysWhatListJsonSays) {
  const BrokenFile& c = GetParam();
  const test::ProgramRun run = runPack({"list", "--json", "-"}, c.file);
  const std::vector<JsonObject> listed = listedSections(run.out);
  const std::vector<quarnel_section> entries = walkAll(c.file);
  // The program states trailing bytes in a field of the whole file and not as a section, so the
  // walk then has one entry more than the list.
  const bool trailing = !entries.empty() && entries.back().status == QUARNEL_STATUS_TRAILING_BYTES;
  ASSERT_EQ(listed.size(), entries.size() - (trailing ? 1 : 0)) << run.out;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const quarnel_section& s = entries[i];
    // The cast is for operator[], which exists only on a non-const map because it adds missing
    // keys. A field the JSON lacks therefore reads as empty text and fails its comparison.
    JsonObject& l = const_cast<JsonObject&>(listed[i]);
    SCOPED_TRACE("section " + std::to_string(i + 1));
    EXPECT_EQ(l["offset"], std::to_string(s.offset));
    EXPECT_EQ(l["ch"], std::to_string(s.ch));
    EXPECT_EQ(l["checksum"], std::to_string(s.checksum));
    EXPECT_EQ(l["computedChecksum"], nullOr(s.computed_checksum));
    EXPECT_EQ(l["packedSize"], std::to_string(s.packed_size));
    EXPECT_EQ(l["unpackedSize"], std::to_string(s.unpacked_size));
    EXPECT_EQ(l["status"], quoted(quarnel_status_name(s.status)));
    EXPECT_EQ(l["fault"],
              s.fault == QUARNEL_FAULT_NONE ? "null" : quoted(quarnel_fault_name(s.fault)));
    EXPECT_EQ(l["unreadBytes"], nullOr(s.unread_bytes));
    EXPECT_EQ(l["missingBytes"], std::to_string(s.missing_bytes));
    // Taken modulo 65536, as a packed size below the header wraps: 26 gives 16 data bytes, 0 gives
    // 65526.
    EXPECT_EQ(s.data_length, (s.packed_size - 10u) % 65536u);
    EXPECT_EQ(Bytes(s.header, s.header + 10),
              Bytes(c.file.begin() + static_cast<std::ptrdiff_t>(s.offset),
                    c.file.begin() + static_cast<std::ptrdiff_t>(s.offset) + 10));
  }
  const std::string trailingField = "\"trailingBytes\": ";
  const std::size_t at = run.out.rfind(trailingField);
  ASSERT_NE(at, std::string::npos);
  // The comma belongs to the comparison: without it an expected 3 would also match a listed 30.
  const std::string stated = std::to_string(trailing ? entries.back().size : 0) + ",";
  EXPECT_EQ(run.out.substr(at + trailingField.size(), stated.size()), stated);
  if (trailing) {
    const quarnel_section& t = entries.back();
    EXPECT_EQ(t.computed_checksum, -1);
    EXPECT_EQ(t.unread_bytes, -1);
    EXPECT_EQ(t.fault, QUARNEL_FAULT_NONE);
    Bytes padded(c.file.end() - static_cast<std::ptrdiff_t>(t.size), c.file.end());
    // The record's header always has 10 bytes. Three trailing bytes are followed by seven zeros,
    // and from a longer tail only the first 10 remain.
    padded.resize(10, 0);
    EXPECT_EQ(Bytes(t.header, t.header + 10), padded);
  }
}

// The decoded bytes a walk writes are what extract --keep-broken writes for
// the section, broken or not.
TEST_P(BrokenFiles, WalkDecodesWhatExtractKeepsOfABrokenSection) {
  const BrokenFile& c = GetParam();
  const test::TempFolder folder;
  test::writeWholeFile(folder / "in.dat", asText(c.file));
  // The exit status is not looked at; what counts is the files left in the folder out.
  test::runProgram(QUARNEL_PACK_PATH, {"extract", "--keep-broken", "-C", "out", "in.dat"},
                   folder.path());
  std::vector<Bytes> decoded;
  const std::vector<quarnel_section> entries = walkAll(c.file, &decoded);
  std::size_t sections = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].status == QUARNEL_STATUS_TRAILING_BYTES) {
      continue;
    }
    ++sections;
    char name[32];
    // The number is the section's place in the file, counted from 1 and padded to three digits:
    // the first is in-001.bin.
    std::snprintf(name, sizeof name, "in-%03zu.bin", i + 1);
    SCOPED_TRACE(name);
    const std::filesystem::path written = folder.path() / "out" / name;
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(test::readWholeFile(written), asText(decoded[i]));
  }
  // Counting the files catches one written beyond the sections, such as one for trailing bytes.
  const auto files = std::distance(std::filesystem::directory_iterator(folder.path() / "out"), {});
  EXPECT_EQ(static_cast<std::size_t>(files), sections);
}

// Every file goes through all three tests above.
INSTANTIATE_TEST_SUITE_P(Files, BrokenFiles, testing::ValuesIn(test::brokenFiles()),
                         [](const testing::TestParamInfo<BrokenFile>& param) {
                           return std::string(param.param.name);
                         });

// Files of ten sections, decoded several at a time: a broken section at
// every place, and room that ends at every section boundary, give what
// section-by-section decoding gives: the first broken section's error, or
// no room when the sections before it are sound, and the bytes of the
// sound sections before it in dst.
struct TenSections {
  std::vector<Bytes> payloads;
  std::vector<Bytes> sections;

  TenSections() {
    for (std::size_t i = 0; i < 10; ++i) {
      // The lengths run from 100 to 433 bytes, short enough for one section each and all
      // different, so a section decoded to another's place would not match.
      payloads.push_back(test::wordyText(100 + 37 * i));
      sections.push_back(test::compressed(payloads.back()));
    }
  }

  // What the first count sections decode to, and by its size where the next one starts in the
  // output: count 3 gives 100 + 137 + 174 = 411 bytes, count 0 none.
  Bytes payloadBefore(std::size_t count) const {
    Bytes joined;
    for (std::size_t i = 0; i < count; ++i) {
      joined.insert(joined.end(), payloads[i].begin(), payloads[i].end());
    }
    return joined;
  }
};

TEST(DecompressInGroups, EndsAtTheFirstBrokenSectionWhereverItIs) {
  const TenSections ten;
  struct Break {
    const char* name;
    Bytes section;
    std::int64_t error;
  };
  const std::vector<Break> breaks = {
      {"checksum off", test::withChecksumOff(ten.sections[3], 0), QUARNEL_ERROR_CHECKSUM_MISMATCH},
      {"damaged", test::damagedSection(), QUARNEL_ERROR_DAMAGED},
      {"empty", test::emptySection(), QUARNEL_ERROR_EMPTY},
  };
  for (const Break& b : breaks) {
    for (std::size_t at = 0; at < 10; ++at) {
      std::vector<Bytes> parts = ten.sections;
      parts[at] = b.section;
      Bytes file;
      for (const Bytes& part : parts) {
        file.insert(file.end(), part.begin(), part.end());
      }
      // More than all ten payloads together, so the sections before the broken one fit wherever it
      // stands.
      Bytes room(ten.payloadBefore(10).size() + 100, 0xEE);
      const std::int64_t n = quarnel_decompress(file.data(), file.size(), room.data(), room.size());
      EXPECT_EQ(n, b.error) << b.name << " at " << at << ": " << quarnel_error_name(n);
      const Bytes before = ten.payloadBefore(at);
      EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(before.size())),
                before)
          << b.name << " at " << at;
    }
  }
}

TEST(DecompressInGroups, RoomEndingAtEveryBoundaryIsTooSmallUnlessABrokenSectionComesFirst) {
  const TenSections ten;
  Bytes sound;
  for (const Bytes& part : ten.sections) {
    sound.insert(sound.end(), part.begin(), part.end());
  }
  for (std::size_t fits = 0; fits < 10; ++fits) {
    const Bytes before = ten.payloadBefore(fits);
    // No spare byte, or one too few for the next section. With fits at 2 the payloads before take
    // 237 bytes and the next 174, so the rooms are 237 and 410 bytes.
    for (const std::size_t spare : {std::size_t{0}, ten.payloads[fits].size() - 1}) {
      Bytes room(before.size() + spare, 0xEE);
      std::int64_t n = quarnel_decompress(sound.data(), sound.size(), room.data(), room.size());
      EXPECT_EQ(n, QUARNEL_ERROR_CAPACITY_TOO_SMALL) << fits << " fit, " << spare << " spare";
      EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(before.size())),
                before)
          << fits << " fit";
      // A broken section after the last that fits is named: its verdict
      // comes before its room.
      std::size_t headerAt = 0;
      // The packed sizes add up to the header of the first section that has no room.
      for (std::size_t i = 0; i < fits; ++i) {
        headerAt += ten.sections[i].size();
      }
      const Bytes broken = test::withChecksumOff(sound, headerAt);
      n = quarnel_decompress(broken.data(), broken.size(), room.data(), room.size());
      EXPECT_EQ(n, QUARNEL_ERROR_CHECKSUM_MISMATCH) << fits << " fit, " << spare << " spare";
    }
  }
}

}  // namespace
}  // namespace quarnel
