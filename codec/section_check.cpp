// Decoding one section and naming its status.
#include "quarnel/section_check.h"

#include <algorithm>
#include <array>

namespace quarnel {

namespace {

// Whether the spans hold what the header says; nothing is decoded otherwise.
bool spansHoldSection(const SectionHeader& header, std::span<const std::uint8_t> data,
                      std::span<std::uint8_t> output) {
  // Longer spans pass as well; callers cut them to size with first(), which needs this check made
  // beforehand.
  return data.size() >= dataLength(header) && output.size() >= header.decompressedSize;
}

// Whether there is a stream to decode: an empty section has none.
bool hasStream(const SectionHeader& header) {
  return header.decompressedSize != 0 && dataLength(header) != 0;
}

// A sound stream writes every output byte, so the output is cleared only
// when the decoding stops short, and then decoded again into zeros.
DecodeResult redecodeIntoZeros(const SectionHeader& header, std::span<const std::uint8_t> data,
                               std::span<std::uint8_t> output, const DecodeResult& first) {
  if (first.fault == DecodeFault::none) {
    return first;
  }
  // Clearing alone would also wipe the bytes written before the stop. The second decoding puts
  // them back, leaves zeros where nothing is written, and its result replaces the first.
  std::fill(output.begin(), output.end(), 0);
  return decodeSectionData(data, header.ch, output);
}

// Turns a decoding result, or null when nothing was decoded, into a verdict. The tests run from
// the strongest reason to the weakest, and the first that holds names the status; when none does,
// the verdict keeps its initial status.
SectionVerdict judge(const SectionHeader& header, std::uint32_t missingBytes,
                     const DecodeResult* result) {
  SectionVerdict verdict;
  if (result != nullptr) {
    verdict.decoded = true;
    // Only the low byte is compared with the header: a sum of 0x1A7 is kept as 0xA7.
    verdict.computedChecksum = static_cast<std::uint8_t>(result->checksum & 0xFFu);
    verdict.fault = result->fault;
    verdict.unreadBytes = result->unreadBytes;
  }
  // Missing bytes outrank every other finding, yet the fields filled in above still report what
  // the decoding gave.
  if (missingBytes != 0) {
    verdict.status = SectionStatus::truncated;
  } else if (!verdict.decoded) {
    verdict.status = SectionStatus::empty;
  } else if (verdict.fault != DecodeFault::none) {
    verdict.status = SectionStatus::damaged;
  } else if (verdict.computedChecksum != header.checksum) {
    verdict.status = SectionStatus::checksumMismatch;
  }
  return verdict;
}

SectionVerdict truncatedVerdict() {
  SectionVerdict verdict;
  verdict.status = SectionStatus::truncated;
  return verdict;
}

}  // namespace

// Short spans end the check with output untouched. A nonzero missingBytes does not: if the spans
// are long enough the section is still decoded, and only the status says truncated.
SectionVerdict checkSection(const SectionHeader& header, std::span<const std::uint8_t> data,
                            std::uint32_t missingBytes, std::span<std::uint8_t> output) noexcept {
  if (!spansHoldSection(header, data, output)) {
    return truncatedVerdict();
  }
  data = data.first(dataLength(header));
  output = output.first(header.decompressedSize);
  if (!hasStream(header)) {
    // A header may state output but no data; that output becomes zeros.
    std::fill(output.begin(), output.end(), 0);
    return judge(header, missingBytes, nullptr);
  }
  const DecodeResult result =
      redecodeIntoZeros(header, data, output, decodeSectionData(data, header.ch, output));
  return judge(header, missingBytes, &result);
}

// Gives each job the verdict checkSection would, at the job's own index. Jobs past the shorter of
// the two spans are ignored.
void checkSections(std::span<const SectionCheckJob> jobs,
                   std::span<SectionVerdict> verdicts) noexcept {
  // The sections with a stream go to decodeSections a group at a time, so
  // that this frame stays small.
  constexpr std::size_t groupSize = 16;
  const std::size_t count = std::min(jobs.size(), verdicts.size());
  std::array<SectionJob, groupSize> group;
  std::array<DecodeResult, groupSize> results;
  std::array<std::size_t, groupSize> index;
  std::size_t grouped = 0;
  const auto decodeGroup = [&] {
    decodeSections(std::span(group).first(grouped), std::span(results).first(grouped));
    for (std::size_t g = 0; g < grouped; ++g) {
      // Jobs without a stream take no slot, so a slot's number can differ from its job's: if job 1
      // of 0, 1, 2 is empty, slots 0 and 1 hold jobs 0 and 2.
      const SectionCheckJob& job = jobs[index[g]];
      const DecodeResult result =
          redecodeIntoZeros(job.header, group[g].data, group[g].output, results[g]);
      verdicts[index[g]] = judge(job.header, job.missingBytes, &result);
    }
    grouped = 0;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const SectionCheckJob& job = jobs[i];
    // These are settled at once, which leaves only jobs whose spans can be cut to the header's
    // lengths below.
    if (!spansHoldSection(job.header, job.data, job.output) || !hasStream(job.header)) {
      verdicts[i] = checkSection(job.header, job.data, job.missingBytes, job.output);
      continue;
    }
    group[grouped] = {job.data.first(dataLength(job.header)), job.header.ch,
                      job.output.first(job.header.decompressedSize)};
    index[grouped++] = i;
    // A full group must be decoded before the next job is stored, as the arrays have no slot 16.
    if (grouped == groupSize) {
      decodeGroup();
    }
  }
  // Decodes what is left over: 40 jobs with streams make two groups of 16 in the loop and one of 8
  // here.
  decodeGroup();
}

const char* statusName(SectionStatus status) noexcept {
  switch (status) {
    case SectionStatus::ok:
      return "ok";
    case SectionStatus::checksumMismatch:
      return "checksum mismatch";
    case SectionStatus::damaged:
      return "damaged";
    case SectionStatus::truncated:
      return "truncated";
    case SectionStatus::empty:
      return "empty";
  }
  // Reached only by a value that matches none of the cases.
  return "?";
}

}  // namespace quarnel
