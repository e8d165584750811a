// Encoding of up to 65535 bytes into one well-formed section (header and
// compressed data) whose stream is the shortest the format allows. The
// header's unused bytes are 0.
//
// The encoder works in about 3.3 MB of memory. An EncoderWorkspace holds it:
// taken once when the workspace is made, reused by every encoding through
// it, which then allocates nothing. The calls without a workspace use one
// that the calling thread keeps, made at its first encoding and freed when
// the thread ends; so each thread that has encoded holds its 3.3 MB.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quarnel/api.h"
#include "quarnel/section_header.h"

namespace quarnel {

enum class EncodeStatus : std::uint8_t {
  ok,
  emptyInput,       // a section holds at least one byte
  inputTooLarge,    // more than maxSectionBytes bytes
  sectionTooLarge,  // header and stream together exceed maxSectionBytes
  outOfMemory,      // the working memory could not be had (the calls that catch it)
};

struct [[nodiscard]] EncodedSection {
  EncodeStatus status;
  std::vector<std::uint8_t> bytes;  // header followed by the stream; empty unless ok
};

// Every buffer one encoding needs, sized for the largest section. One
// workspace serves one encoding at a time; give each thread its own.
struct EncoderMemory;
class QUARNEL_API EncoderWorkspace {
 public:
  // Allocates the whole working memory; may throw std::bad_alloc.
  EncoderWorkspace();
  ~EncoderWorkspace();
  EncoderWorkspace(const EncoderWorkspace&) = delete;
  EncoderWorkspace& operator=(const EncoderWorkspace&) = delete;

  EncoderMemory& memory() noexcept { return *memory_; }

 private:
  std::unique_ptr<EncoderMemory> memory_;
};

// A section encoded in a workspace: bytes lie in the workspace and stay
// valid until its next encoding or its end.
struct [[nodiscard]] EncodedSectionView {
  EncodeStatus status;
  std::span<const std::uint8_t> bytes;  // header followed by the stream; empty unless ok
};

// Never allocates, never throws.
[[nodiscard]] QUARNEL_API EncodedSectionView
encodeSection(EncoderWorkspace& workspace, std::span<const std::uint8_t> data) noexcept;

// May throw std::bad_alloc, like any allocation; nothing else. Once the
// calling thread has encoded, its one allocation is the returned bytes.
[[nodiscard]] QUARNEL_API EncodedSection encodeSection(std::span<const std::uint8_t> data);

// The calling thread's own workspace, made at its first use (which may
// throw std::bad_alloc) and freed when the thread ends.
[[nodiscard]] QUARNEL_API EncoderWorkspace& threadEncoderWorkspace();

}  // namespace quarnel
