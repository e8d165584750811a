// The public decoding call: the fast decoder, after the one check that the
// spans are no longer than a section can be, so the sizes fit its counts.
#include "quarnel/decode.h"

#include <algorithm>
#include <array>

#include "codec/fast_decoder.h"
#include "quarnel/section_header.h"

namespace quarnel {

const char* faultName(DecodeFault fault) {
  switch (fault) {
    case DecodeFault::none:
      return "none";
    case DecodeFault::streamExhausted:
      return "stream exhausted";
    case DecodeFault::outputOverflow:
      return "output overflow";
    case DecodeFault::copyOutOfRange:
      return "copy out of range";
    case DecodeFault::tooLarge:
      return "too large";
  }
  return "unknown fault";
}

DecodeResult decodeSectionData(std::span<const std::uint8_t> data, std::uint8_t ch,
                               std::span<std::uint8_t> output) {
  if (data.size() > maxSectionBytes || output.size() > maxSectionBytes) {
    return {0, DecodeFault::tooLarge, static_cast<std::int32_t>(0)};
  }
  return decodeSectionFast(data.data(), output.data(), ch, static_cast<std::int32_t>(data.size()),
                           static_cast<std::int32_t>(output.size()));
}

namespace {

bool fitsSection(const SectionJob& job) {
  return job.data.size() <= maxSectionBytes && job.output.size() <= maxSectionBytes;
}

}  // namespace

void decodeSections(std::span<const SectionJob> jobs, std::span<DecodeResult> results) noexcept {
  // The jobs the fast decoder takes go to it a group at a time, so that
  // this frame stays small.
  constexpr std::size_t groupSize = 32;
  const std::size_t count = std::min(jobs.size(), results.size());
  const int width = bestInterleave();
  std::array<FastJob, groupSize> group;
  std::array<std::size_t, groupSize> index;
  std::array<DecodeResult, groupSize> decoded;
  std::size_t grouped = 0;
  const auto decodeGroup = [&] {
    decodeSectionsFastUsing(FastLoop::best, width, group.data(), decoded.data(), grouped);
    for (std::size_t g = 0; g < grouped; ++g) {
      results[index[g]] = decoded[g];
    }
    grouped = 0;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const SectionJob& job = jobs[i];
    if (!fitsSection(job)) {
      results[i] = {0, DecodeFault::tooLarge, 0};
      continue;
    }
    group[grouped] = {job.data.data(), job.output.data(), job.ch,
                      static_cast<std::int32_t>(job.data.size()),
                      static_cast<std::int32_t>(job.output.size())};
    index[grouped++] = i;
    if (grouped == groupSize) {
      decodeGroup();
    }
  }
  decodeGroup();
}

}  // namespace quarnel
