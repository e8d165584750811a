// quarnel_scan over an image of the library's own sections in filler: the
// loop of its comment finds exactly the runs placed, lone short sections
// only with all, and the null-buffer rules hold.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "quarnel/encode.h"
#include "quarnel/quarnel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Content drawn from four letters, 'k' to 'n', gives the encoder matches to copy, and a fixed seed
// makes the same bytes on each run.
Bytes section(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  Bytes content(size);
  for (std::uint8_t& b : content) {
    b = static_cast<std::uint8_t>('k' + random() % 4);
  }
  return quarnel::encodeSection(content).bytes;
}

// Writes one line per run, such as "100+N x2 =1100". Resuming at offset plus length keeps a run
// from being reported twice. An error code ends the loop just as 0 does, so it would show up as
// missing lines.
std::string scanned(const Bytes& image, int all) {
  std::string text;
  quarnel_run r{};
  for (std::size_t off = 0; quarnel_scan(image.data(), image.size(), off, all, &r) == 1;
       off = r.offset + r.length) {
    text += std::to_string(r.offset) + "+" + std::to_string(r.length) + " x" +
            std::to_string(r.sections) + " =" + std::to_string(r.decoded_size) + "\n";
  }
  return text;
}

TEST(CScan, FindsThePlacedRuns) {
  std::mt19937 random(3);
  Bytes image(9000);
  for (std::uint8_t& b : image) {
    b = static_cast<std::uint8_t>(random());
  }
  const Bytes a = section(1, 400);
  const Bytes b = section(2, 700);
  const Bytes tiny = section(3, 1);
  // The first expectation below needs this section to count as short, since it is left out with
  // all 0.
  ASSERT_LT(tiny.size(), 64u);
  std::copy(a.begin(), a.end(), image.begin() + 100);
  // With no gap after a, the two sections form a single run of 2 that decodes to 400 + 700 = 1100
  // bytes.
  std::copy(b.begin(), b.end(), image.begin() + 100 + static_cast<long>(a.size()));
  std::copy(tiny.begin(), tiny.end(), image.begin() + 5000);
  // This run ends on the image's last byte, so the scan must accept a section with nothing after
  // it.
  std::copy(b.begin(), b.end(), image.end() - static_cast<long>(b.size()));
  const std::string pair = "100+" + std::to_string(a.size() + b.size()) + " x2 =1100\n";
  const std::string last =
      std::to_string(image.size() - b.size()) + "+" + std::to_string(b.size()) + " x1 =700\n";
  EXPECT_EQ(scanned(image, 0), pair + last);
  EXPECT_EQ(scanned(image, 1), pair + "5000+" + std::to_string(tiny.size()) + " x1 =1\n" + last);
}

TEST(CScan, NullBuffersAndEmptyInput) {
  quarnel_run r{};
  const unsigned char byte = 0;
  EXPECT_EQ(quarnel_scan(nullptr, 1, 0, 0, &r), QUARNEL_ERROR_NULL_BUFFER);
  EXPECT_EQ(quarnel_scan(&byte, 1, 0, 0, nullptr), QUARNEL_ERROR_NULL_BUFFER);
  // A null image is an error with size 1 but plain empty input with size 0.
  EXPECT_EQ(quarnel_scan(nullptr, 0, 0, 0, &r), 0);
  EXPECT_EQ(quarnel_scan(&byte, 1, 5, 1, &r), 0) << "an offset past the end";
}

}  // namespace
