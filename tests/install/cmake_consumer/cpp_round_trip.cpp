// The C++ interface from the installed headers and shared library: a
// section encoded, its header read back, its data decoded.
#include <quarnel/decode.h>
#include <quarnel/encode.h>
#include <quarnel/section_header.h>

#include <cstdio>
#include <string_view>
#include <vector>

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
  std::printf("C++: %zu bytes, a section of %zu, back the same\n", input.size(),
              section.bytes.size());
  return 0;
}
