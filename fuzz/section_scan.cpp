// Property: on any bytes, the scan judges every offset as checkSection
// does (a sound section is one it finds ok with every data byte fetched),
// and the runs it gives lie inside the buffer, in order, without overlap,
// each made of sound sections that chain; the search for one section
// within a range finds the first one the search for runs finds; the
// search that keeps its place between calls finds what they find.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "quarnel/section_check.h"
#include "quarnel/section_scan.h"

namespace {

bool soundByCheck(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                  std::vector<std::uint8_t>& output) {
  if (bytes.size() - offset <= quarnel::sectionHeaderSize) {
    return false;
  }
  const quarnel::SectionHeader header =
      quarnel::headerFromBytes(bytes.subspan(offset).first<quarnel::sectionHeaderSize>());
  const std::uint32_t length = quarnel::dataLength(header);
  if (length == 0 || length > bytes.size() - offset - quarnel::sectionHeaderSize) {
    return false;
  }
  const quarnel::SectionVerdict verdict = quarnel::checkSection(
      header, bytes.subspan(offset + quarnel::sectionHeaderSize, length), 0, output);
  return verdict.status == quarnel::SectionStatus::ok && verdict.unreadBytes == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::vector<std::uint8_t> scratch(quarnel::scanScratchBytes);
  std::vector<std::uint8_t> output(quarnel::maxSectionBytes);
  for (std::uint64_t offset = 0; offset < size; ++offset) {
    const std::uint32_t found = quarnel::soundSectionAt(bytes, offset, scratch);
    FUZZ_CHECK((found != 0) == soundByCheck(bytes, offset, output));
    FUZZ_CHECK(found == 0 || found <= size - offset);
    // The search filter never passes over a section an encoder writes,
    // which has ch 1 to 8.
    FUZZ_CHECK(found == 0 || data[offset] == 0 || data[offset] > 8 ||
               quarnel::plausibleSectionAt(bytes, offset));
  }
  for (const std::uint64_t fewest : {1u, 2u}) {
    std::uint64_t at = 0;
    for (;;) {
      const quarnel::SectionRun run = quarnel::nextSectionRun(bytes, at, fewest, scratch);
      FUZZ_CHECK(run.offset >= at && run.offset <= size && run.length <= size - run.offset);
      if (run.sections == 0) {
        FUZZ_CHECK(run.offset == size);
        break;
      }
      FUZZ_CHECK(run.sections >= fewest || run.offset + run.length == size);
      std::uint64_t end = run.offset;
      for (std::uint64_t i = 0; i < run.sections; ++i) {
        const std::uint32_t length = quarnel::soundSectionAt(bytes, end, scratch);
        FUZZ_CHECK(length != 0);
        end += length;
      }
      FUZZ_CHECK(end == run.offset + run.length);
      FUZZ_CHECK(quarnel::soundSectionAt(bytes, end, scratch) == 0);
      at = end;
    }
  }
  // The search for one section, with and without the running XOR, stops
  // at the first offset the search for runs finds, or at until.
  std::vector<std::uint8_t> decodeOnly(quarnel::scanDecodeBytes);
  for (std::uint64_t from = 0; from <= size; from += 1 + size / 16) {
    const std::uint64_t first = quarnel::nextSectionRun(bytes, from, 1, scratch).offset;
    for (const std::uint64_t until : {from + 1, from + 64, std::uint64_t{size}}) {
      const std::uint64_t expected = first < until ? first : until < size ? until : size;
      FUZZ_CHECK(quarnel::nextSoundSection(bytes, from, until, scratch) == expected);
      FUZZ_CHECK(quarnel::nextSoundSection(bytes, from, until, decodeOnly) == expected);
    }
  }
  // The search that keeps its place, walked as the scan of a block walks
  // it, gives what the free functions give at every call; the scratch the
  // free ones take is apart from the one it keeps its running XOR in.
  std::vector<std::uint8_t> kept(quarnel::scanScratchBytes);
  quarnel::SectionSearch search(bytes, kept);
  for (std::uint64_t from = 0; from <= size;) {
    const std::uint64_t found = search.nextSoundSection(from, size);
    FUZZ_CHECK(found == quarnel::nextSoundSection(bytes, from, size, scratch));
    from = found + 1;
  }
  quarnel::SectionSearch runs(bytes, kept);
  for (std::uint64_t from = 0;;) {
    const quarnel::SectionRun run = runs.nextSectionRun(from, 2);
    const quarnel::SectionRun alone = quarnel::nextSectionRun(bytes, from, 2, scratch);
    FUZZ_CHECK(run.offset == alone.offset && run.length == alone.length &&
               run.sections == alone.sections && run.decodedBytes == alone.decodedBytes);
    if (run.sections == 0) {
      break;
    }
    from = run.offset + 1;
  }
  return 0;
}
