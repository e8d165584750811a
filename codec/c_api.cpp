// The C interface: each call checks its buffers, works through the C++
// interface, and turns every outcome into a size or an error code. Nothing
// here throws past the boundary: the encoder's one possible exception, an
// allocation failure when a thread's workspace is made, is caught and
// returned as a code.
#include "quarnel/quarnel.h"

#include <algorithm>
#include <span>

#include "quarnel/decode.h"
#include "quarnel/encode.h"
#include "quarnel/section_header.h"

// Turns one buffer into one section and back, without allocating for the caller. Encoding works in
// a workspace held per thread and copies the result to dst once its size is known to fit. Decoding
// settles every size question from the header first, then decodes straight into dst and compares
// the checksum last. Both calls return a byte count from 0 up or a negative code, which is the
// split quarnel_error_name relies on. The assertion stops the build if the public size limit and
// the encoder's limit drift apart.
static_assert(QUARNEL_SECTION_MAX == quarnel::maxSectionBytes);

namespace {

using quarnel::sectionHeaderSize;

// A null pointer with size 0 passes as an empty buffer, so a later check can give it a more exact
// code: an empty source ends as QUARNEL_ERROR_EMPTY, an empty dst as
// QUARNEL_ERROR_CAPACITY_TOO_SMALL.
bool isNullBuffer(const void* pointer, std::size_t size) {
  return pointer == nullptr && size != 0;
}

std::int64_t encodeInto(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  if (src.empty()) {
    return QUARNEL_ERROR_EMPTY;
  }
  if (src.size() > quarnel::maxSectionBytes) {
    return QUARNEL_ERROR_INPUT_TOO_LARGE;
  }
  const quarnel::EncodedSectionView section =
      quarnel::encodeSection(quarnel::threadEncoderWorkspace(), src);
  switch (section.status) {
    case quarnel::EncodeStatus::ok:
      break;
    case quarnel::EncodeStatus::emptyInput:
      return QUARNEL_ERROR_EMPTY;
    case quarnel::EncodeStatus::inputTooLarge:
      return QUARNEL_ERROR_INPUT_TOO_LARGE;
    case quarnel::EncodeStatus::sectionTooLarge:
      return QUARNEL_ERROR_SECTION_TOO_LARGE;
    case quarnel::EncodeStatus::outOfMemory:
      return QUARNEL_ERROR_OUT_OF_MEMORY;
  }
  // The section's size is known only after encoding, so a dst that is too small costs the full
  // work but is left unwritten.
  if (section.bytes.size() > dst.size()) {
    return QUARNEL_ERROR_CAPACITY_TOO_SMALL;
  }
  std::copy(section.bytes.begin(), section.bytes.end(), dst.begin());
  return static_cast<std::int64_t>(section.bytes.size());
}

}  // namespace

extern "C" {

int64_t quarnel_encode_section(const unsigned char* src, size_t src_size, unsigned char* dst,
                               size_t dst_capacity) noexcept {
  if (isNullBuffer(src, src_size) || isNullBuffer(dst, dst_capacity)) {
    return QUARNEL_ERROR_NULL_BUFFER;
  }
  try {
    return encodeInto({src, src_size}, {dst, dst_capacity});
  } catch (...) {  // std::bad_alloc from the thread's first workspace
    return QUARNEL_ERROR_OUT_OF_MEMORY;
  }
}

int64_t quarnel_decode_section(const unsigned char* section, size_t section_size,
                               unsigned char* dst, size_t dst_capacity) noexcept {
  if (isNullBuffer(section, section_size) || isNullBuffer(dst, dst_capacity)) {
    return QUARNEL_ERROR_NULL_BUFFER;
  }
  if (section_size < sectionHeaderSize) {
    return QUARNEL_ERROR_TRUNCATED;
  }
  const std::span<const std::uint8_t> bytes(section, section_size);
  // first<>() needs at least that many bytes in the span, so the length check above must stay
  // ahead of it.
  const quarnel::SectionHeader header = quarnel::headerFromBytes(bytes.first<sectionHeaderSize>());
  const std::size_t length = quarnel::dataLength(header);
  // The subtraction cannot wrap, since section_size has been found to be at least the header size.
  // Bytes beyond the stated length are not an error here; the subspan below leaves them out.
  if (bytes.size() - sectionHeaderSize < length) {
    return QUARNEL_ERROR_TRUNCATED;
  }
  const std::size_t size = header.decompressedSize;
  if (size == 0 || length == 0) {
    return QUARNEL_ERROR_EMPTY;
  }
  if (dst_capacity < size) {
    return QUARNEL_ERROR_CAPACITY_TOO_SMALL;
  }
  // The output span is cut to the stated size, not to dst_capacity, so the decoder is never
  // offered the rest of a larger dst.
  const quarnel::DecodeResult result =
      quarnel::decodeSectionData(bytes.subspan(sectionHeaderSize, length), header.ch, {dst, size});
  if (result.fault != quarnel::DecodeFault::none) {
    return QUARNEL_ERROR_DAMAGED;
  }
  // Only the low 8 bits count: 0x1A7 and 0xA7 both match a header checksum of 0xA7. Decoding has
  // already run by now, so dst must not be used after this error.
  if ((result.checksum & 0xFFu) != header.checksum) {
    return QUARNEL_ERROR_CHECKSUM_MISMATCH;
  }
  return static_cast<std::int64_t>(size);
}

// Accepts the return value of the other calls as it is: a size, being 0 or more, reads as "ok".
const char* quarnel_error_name(int64_t code) noexcept {
  if (code >= 0) {
    return "ok";
  }
  switch (code) {
    case QUARNEL_ERROR_TRUNCATED:
      return "truncated";
    case QUARNEL_ERROR_EMPTY:
      return "empty";
    case QUARNEL_ERROR_DAMAGED:
      return "damaged";
    case QUARNEL_ERROR_CHECKSUM_MISMATCH:
      return "checksum mismatch";
    case QUARNEL_ERROR_CAPACITY_TOO_SMALL:
      return "capacity too small";
    case QUARNEL_ERROR_INPUT_TOO_LARGE:
      return "input too large";
    case QUARNEL_ERROR_SECTION_TOO_LARGE:
      return "section too large";
    case QUARNEL_ERROR_NULL_BUFFER:
      return "null buffer";
    case QUARNEL_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case QUARNEL_ERROR_TRAILING_BYTES:
      return "trailing bytes";
    case QUARNEL_ERROR_BAD_OFFSET:
      return "bad offset";
    default:
      return "unknown error";
  }
}

const char* quarnel_version_string(void) noexcept {
  return QUARNEL_VERSION_STRING;
}

}  // extern "C"
