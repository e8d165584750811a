// The reference decoder: one bit at a time, exactly as the format reads.
// The command loop itself is codec/command_loop.h's, shared with the trace.
#include "codec/section_decoder.h"

#include "codec/command_loop.h"

namespace quarnel {

std::uint32_t readBits(int n, DecoderState& state) {
  std::uint32_t value = 0;
  for (int i = 0; i < n && state.fault == DecodeFault::none; ++i) {
    // Counting down before the test makes bitCount one more than the bits left in currentByte,
    // except just after a fetch, when the bit about to be taken is still counted in the 8.
    state.bitCount = static_cast<std::uint8_t>(state.bitCount - 1);
    if (state.bitCount == 0) {
      // The one place where running out of input is caught.
      if (state.sourceIndex <= 0) {
        state.fault = DecodeFault::streamExhausted;
        return 0;
      }
      --state.sourceIndex;
      state.currentByte = state.source[state.sourceIndex];
      state.computedChecksum ^= state.currentByte;
      state.bitCount = 8;
    }
    value = ((value & 0x7FFFu) << 1) | (state.currentByte & 1u);
    state.currentByte = static_cast<std::uint8_t>(state.currentByte >> 1);
  }
  return value;
}

DecoderState startOfStream(const std::uint8_t* source, std::int32_t dataLength, std::uint8_t ch,
                           std::uint8_t* target, std::int32_t decompressedSize) {
  DecoderState state{};
  // With ch 3 the count starts at 4, so three bits are taken before the fourth decrement reaches 0
  // and fetches.
  state.bitCount = static_cast<std::uint8_t>(ch + 1);
  state.source = source;
  state.sourceIndex = dataLength - 1;
  state.currentByte = source[state.sourceIndex];
  // This byte is fetched outside readBits, so it enters the XOR here.
  state.computedChecksum = state.currentByte;
  state.target = target;
  state.targetIndex = decompressedSize < 0 ? 0 : decompressedSize;
  state.decompressedSize = state.targetIndex;
  state.fault = DecodeFault::none;
  return state;
}

DecodeResult decodeSectionChecked(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                                  std::int32_t dataLength, std::int32_t decompressedSize) {
  if (dataLength <= 0) {
    return {0, DecodeFault::streamExhausted, 0};
  }
  DecoderState state = startOfStream(source, dataLength, ch, target, decompressedSize);
  NoObserver observer;
  decodeCommands(state, observer);

  return {state.computedChecksum, state.fault, state.sourceIndex};
}

bool firstCommandsSound(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                        std::int32_t dataLength, std::int32_t decompressedSize, int commands) {
  if (dataLength <= 0) {
    return false;
  }
  DecoderState state = startOfStream(source, dataLength, ch, target, decompressedSize);
  NoObserver observer;
  for (int i = 0; i < commands && state.fault == DecodeFault::none && state.targetIndex > 0; ++i) {
    decodeCommand(state, observer);
  }
  return state.fault == DecodeFault::none;
}

std::uint32_t decodeSection(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                            std::int32_t dataLength, std::int32_t decompressedSize) {
  return decodeSectionChecked(source, target, ch, dataLength, decompressedSize).checksum;
}

}  // namespace quarnel
