// The C++ interface from the installed headers and shared library: a
// section encoded, its header read back, its data decoded, traced into its
// commands and assembled back from them.
#include <quarnel/command_stream.h>
#include <quarnel/decode.h>
#include <quarnel/encode.h>
#include <quarnel/section_header.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

// Passes one fixed text through the library, each step working on results of the earlier ones, and
// returns 1 at the first check that fails. The decoded output serves twice: it is compared with
// the input, and then supplies the literal bytes of the plan. The plan is built from the trace,
// and the data assembled from it must equal the encoder's data byte for byte.
int main() {
  constexpr std::string_view text = "one section, one section, one section";
  const std::vector<std::uint8_t> input(text.begin(), text.end());
  const quarnel::EncodedSection section = quarnel::encodeSection(input);
  if (section.status != quarnel::EncodeStatus::ok) {
    return 1;
  }
  const std::span<const std::uint8_t> bytes(section.bytes);
  const quarnel::SectionHeader header =
      quarnel::headerFromBytes(bytes.first<quarnel::sectionHeaderSize>());
  std::vector<std::uint8_t> output(header.decompressedSize);
  const quarnel::DecodeResult result = quarnel::decodeSectionData(
      bytes.subspan(quarnel::sectionHeaderSize, quarnel::dataLength(header)), header.ch, output);
  if (result.fault != quarnel::DecodeFault::none || (result.checksum & 0xFFu) != header.checksum ||
      output != input) {
    std::printf("decoding failed: %s\n", quarnel::faultName(result.fault));
    return 1;
  }
  const std::span<const std::uint8_t> data =
      bytes.subspan(quarnel::sectionHeaderSize, quarnel::dataLength(header));
  const quarnel::StreamTrace trace = quarnel::traceStream(data, header.ch, output);
  quarnel::StreamPlan plan;
  plan.ch = header.ch;
  if (trace.spare.width != 0) {
    plan.spare = trace.spare;
  }
  for (const quarnel::TracedCommand& c : trace.commands) {
    // The fourth value is where this command's literals start: the size of plan.literals before
    // the run is added, so it must be read ahead of the insert below.
    quarnel::PlannedCommand p{c.kind, c.count, c.offset, plan.literals.size(), 0};
    if (quarnel::isLiteralRun(c.kind)) {
      p.literalCount = static_cast<std::size_t>(c.length);
      // outputEnd is one past the run's last byte: with an end of 10 and a length of 3, the bytes
      // at 7, 8 and 9 are taken.
      const auto first = output.begin() + (c.outputEnd - c.length);
      plan.literals.insert(plan.literals.end(), first, first + c.length);
    }
    plan.commands.push_back(p);
  }
  const quarnel::AssembledStream back = quarnel::assembleStream(plan);
  if (trace.fault != quarnel::DecodeFault::none || back.fault != quarnel::PlanFault::none ||
      !std::equal(data.begin(), data.end(), back.data.begin(), back.data.end())) {
    std::printf("commands not assembled back: %s\n", quarnel::planFaultName(back.fault));
    return 1;
  }
  std::printf("C++: %zu bytes, a section of %zu, back the same, %zu commands\n", input.size(),
              section.bytes.size(), trace.commands.size());
  return 0;
}
