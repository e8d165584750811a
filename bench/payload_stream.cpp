// Writes a payload of any length to standard output, for the flat-memory
// runs of scripts/bench.sh: the benchmarks' text, binary and repetitive
// samples in turn, the same bytes for the same length on every machine.
// Nothing is held but the three samples, so the payload can be far larger
// than memory. Usage: payload_stream BYTES
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/sample_data.h"

int main(int argc, char** argv) {
  using namespace quarnel::bench;
  if (argc != 2) {
    std::fprintf(stderr, "usage: payload_stream BYTES\n");
    return 2;
  }
  std::uint64_t left = std::strtoull(argv[1], nullptr, 10);
  const std::vector<std::vector<std::uint8_t>> samples = {
      textSample(sampleBytes), binarySample(sampleBytes), repetitiveSample(sampleBytes)};
  for (std::size_t turn = 0; left > 0; ++turn) {
    const std::vector<std::uint8_t>& sample = samples[turn % samples.size()];
    const std::size_t size = left < sample.size() ? static_cast<std::size_t>(left) : sample.size();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(STDOUT_FILENO, sample.data() + done, size - done);
      if (n <= 0) {
        return 1;  // the reader went away
      }
      done += static_cast<std::size_t>(n);
    }
    left -= size;
  }
  return 0;
}
