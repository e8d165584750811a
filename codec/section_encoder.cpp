// The section encoder: the data is taken from its last byte to its first,
// the order in which the decoder produces it, then matched, parsed and
// written; the header records the stream's ch, checksum and both sizes.
// Every stage works in the workspace's memory, so an encoding allocates
// nothing; the calls without a workspace use the calling thread's.
#include "quarnel/encode.h"

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <new>

#include "codec/encoder_memory.h"
#include "codec/match_finder.h"
#include "codec/optimal_parse.h"
#include "codec/section_split.h"
#include "codec/stream_writer.h"

namespace quarnel {

// Default-initialised: the buffers' bytes are left as they come, since every
// stage writes what it reads first.
EncoderWorkspace::EncoderWorkspace() : memory_(new EncoderMemory) {}

EncoderWorkspace::~EncoderWorkspace() = default;

namespace {

// A plain pointer, not a thread_local workspace: the first use of a
// thread_local object with a destructor registers that destructor, and the
// C library ends the process when the registration finds no memory. The
// key's destructor frees the workspace when the thread ends.
thread_local EncoderWorkspace* threadWorkspace = nullptr;

void freeWorkspace(void* workspace) {
  delete static_cast<EncoderWorkspace*>(workspace);
}

struct WorkspaceKey {
  pthread_key_t key{};
  bool made = false;
  WorkspaceKey() : made(pthread_key_create(&key, freeWorkspace) == 0) {}
};

}  // namespace

EncoderWorkspace& threadEncoderWorkspace() {
  static const WorkspaceKey key;
  if (threadWorkspace == nullptr) {
    auto workspace = std::make_unique<EncoderWorkspace>();
    // Neither fails but for want of memory or of the system's keys.
    if (!key.made || pthread_setspecific(key.key, workspace.get()) != 0) {
      throw std::bad_alloc();
    }
    threadWorkspace = workspace.release();
  }
  return *threadWorkspace;
}

EncodeAttemptView tryEncodeSection(EncoderWorkspace& workspace,
                                   std::span<const std::uint8_t> data) noexcept {
  if (data.empty()) {
    return {{EncodeStatus::emptyInput, {}}, 0};
  }
  if (data.size() > maxSectionBytes) {
    return {{EncodeStatus::inputTooLarge, {}}, 0};
  }
  EncoderMemory& memory = workspace.memory();
  std::uint8_t* const backwards = memory.backwards.data();
  std::reverse_copy(data.begin(), data.end(), backwards);
  // The parse takes the match finder's scratch words, free once it is done.
  const std::span<const MatchInfo> matches = findMatches(backwards, data.size(), memory.matches);
  const ParsedCommands parsed = parseOptimal(
      matches, memory.parse, std::span(memory.matches.scratch).first<parseScratchWords>());
  const std::uint64_t sectionBytes = sectionHeaderSize + (parsed.bits + 7) / 8;
  if (sectionBytes > maxSectionBytes) {
    return {{EncodeStatus::sectionTooLarge, {}}, parsed.bits};
  }
  const std::span<std::uint8_t> section(memory.section);
  const std::span<std::uint8_t> streamBytes = section.subspan(sectionHeaderSize);
  const StreamLayout stream = writeStream(parsed.commands, backwards, streamBytes);

  SectionHeader header;
  header.ch = stream.ch;
  for (const std::uint8_t b : streamBytes.first(stream.size)) {
    header.checksum ^= b;
  }
  header.decompressedSize = static_cast<std::uint16_t>(data.size());
  header.compressedSize = static_cast<std::uint16_t>(sectionHeaderSize + stream.size);
  const HeaderBytes headerBytes = headerToBytes(header);
  std::copy(headerBytes.begin(), headerBytes.end(), section.begin());
  return {{EncodeStatus::ok, section.first(header.compressedSize)}, parsed.bits};
}

EncodedSectionView encodeSection(EncoderWorkspace& workspace,
                                 std::span<const std::uint8_t> data) noexcept {
  return tryEncodeSection(workspace, data).section;
}

EncodeAttempt tryEncodeSection(std::span<const std::uint8_t> data) {
  if (data.empty() || data.size() > maxSectionBytes) {
    // Refused before any work: no workspace needed.
    return {{data.empty() ? EncodeStatus::emptyInput : EncodeStatus::inputTooLarge, {}}, 0};
  }
  const EncodeAttemptView attempt = tryEncodeSection(threadEncoderWorkspace(), data);
  const std::span<const std::uint8_t> bytes = attempt.section.bytes;
  return {{attempt.section.status, {bytes.begin(), bytes.end()}}, attempt.streamBits};
}

EncodedSection encodeSection(std::span<const std::uint8_t> data) {
  return tryEncodeSection(data).section;
}

}  // namespace quarnel
