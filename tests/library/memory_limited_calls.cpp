// Runs one call that needs working memory with the address space limited
// to what this fresh process holds and half a megabyte more, and says
// whether the call reported its out-of-memory code or status.
//   memory_limited_calls CALL    exit 0: it did; 1: it did not; 2: unknown CALL
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "quarnel/payload.h"
#include "quarnel/payload_stream.h"
#include "quarnel/quarnel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool limitAddressSpace() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  const rlim_t held = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  const rlimit limit{held + 512 * 1024, held + 512 * 1024};
  return pages != 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

bool saysOutOfMemory(const std::string& call, const Bytes& payload, Bytes& room) {
  if (call == "compress") {
    return quarnel_compress(payload.data(), payload.size(), room.data(), room.size()) ==
           QUARNEL_ERROR_OUT_OF_MEMORY;
  }
  if (call == "encode_prefix") {
    std::size_t consumed = 1;
    return quarnel_encode_prefix(payload.data(), payload.size(), room.data(), room.size(),
                                 &consumed) == QUARNEL_ERROR_OUT_OF_MEMORY &&
           consumed == 0;
  }
  if (call == "encodePayload") {
    return quarnel::encodePayload(payload).status == quarnel::EncodeStatus::outOfMemory;
  }
  if (call == "encodePrefix") {
    return quarnel::encodePrefix(payload).section.status == quarnel::EncodeStatus::outOfMemory;
  }
  if (call == "PayloadEncoder") {
    quarnel::PayloadEncoder encoder;
    room.clear();
    return encoder.push(payload, room) == quarnel::EncodeStatus::outOfMemory;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string call = argc > 1 ? argv[1] : "";
  // A text of words, so that the encoder has matches to keep.
  Bytes payload;
  for (std::uint32_t i = 0; payload.size() < 100000; i = i * 1103515245u + 12345u) {
    const std::string word = std::to_string(i >> 22) + " ";
    payload.insert(payload.end(), word.begin(), word.end());
  }
  Bytes room(200000);
  room.reserve(400000);
  if (!limitAddressSpace()) {
    return 2;
  }
  const bool said = saysOutOfMemory(call, payload, room);
  std::printf("%s: %s\n", call.c_str(), said ? "out of memory" : "no");
  return said ? 0 : 1;
}
