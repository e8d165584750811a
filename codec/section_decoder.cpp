// The reference decoder: one bit at a time, exactly as the format reads.
#include "codec/section_decoder.h"

namespace quarnel {

std::uint32_t readBits(int n, DecoderState& state) {
  std::uint32_t value = 0;
  for (int i = 0; i < n && state.fault == DecodeFault::none; ++i) {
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

// Copies count + 1 bytes from distance d + 1, where d is the next offsetBits
// bits. Byte by byte, so that a source overlapping the bytes this copy has
// just written repeats them.
void copyBack(int count, int offsetBits, DecoderState& state) {
  const auto d = static_cast<std::int32_t>(readBits(offsetBits, state));
  if (state.fault != DecodeFault::none) {
    return;
  }
  const int length = count + 1;
  if (length > state.targetIndex) {
    state.fault = DecodeFault::outputOverflow;
    return;
  }
  // The first byte copied is the highest; every later one lies below it.
  if (state.targetIndex + d >= state.decompressedSize) {
    state.fault = DecodeFault::copyOutOfRange;
    return;
  }
  for (int i = 0; i < length; ++i) {
    --state.targetIndex;
    state.target[state.targetIndex] = state.target[state.targetIndex + d + 1];
  }
}

void copyLiterals(int n, DecoderState& state) {
  if (state.fault != DecodeFault::none) {
    return;
  }
  if (n > state.targetIndex) {
    state.fault = DecodeFault::outputOverflow;
    return;
  }
  for (int i = 0; i < n; ++i) {
    const auto byte = static_cast<std::uint8_t>(readBits(8, state));
    if (state.fault != DecodeFault::none) {
      return;  // the byte being assembled is not stored
    }
    --state.targetIndex;
    state.target[state.targetIndex] = byte;
  }
}

static void decodeCommand(DecoderState& state) {
  if (readBits(1, state) == 1) {
    switch (readBits(2, state)) {
      case 0:
        copyBack(2, 9, state);
        break;
      case 1:
        copyBack(3, 10, state);
        break;
      case 2: {
        const auto length = static_cast<int>(readBits(8, state));
        copyBack(length, 12, state);
        break;
      }
      default: {
        const auto n = static_cast<int>(readBits(8, state));
        copyLiterals(n + 9, state);
        break;
      }
    }
  } else if (readBits(1, state) == 0) {
    const auto n = static_cast<int>(readBits(3, state));
    copyLiterals(n + 1, state);
  } else {
    copyBack(1, 8, state);
  }
}

DecoderState startOfStream(const std::uint8_t* source, std::int32_t dataLength, std::uint8_t ch,
                           std::uint8_t* target, std::int32_t decompressedSize) {
  DecoderState state{};
  state.bitCount = static_cast<std::uint8_t>(ch + 1);
  state.source = source;
  state.sourceIndex = dataLength - 1;
  state.currentByte = source[state.sourceIndex];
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

  do {
    decodeCommand(state);
  } while (state.fault == DecodeFault::none && state.targetIndex > 0);

  return {state.computedChecksum, state.fault, state.sourceIndex};
}

bool firstCommandsSound(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                        std::int32_t dataLength, std::int32_t decompressedSize, int commands) {
  if (dataLength <= 0) {
    return false;
  }
  DecoderState state = startOfStream(source, dataLength, ch, target, decompressedSize);
  for (int i = 0; i < commands && state.fault == DecodeFault::none && state.targetIndex > 0; ++i) {
    decodeCommand(state);
  }
  return state.fault == DecodeFault::none;
}

std::uint32_t decodeSection(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                            std::int32_t dataLength, std::int32_t decompressedSize) {
  return decodeSectionChecked(source, target, ch, dataLength, decompressedSize).checksum;
}

}  // namespace quarnel
