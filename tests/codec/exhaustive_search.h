// The fewest stream bits that can produce a given input, found by brute
// force over every command the decoder can read: the yardstick the
// encoder's optimality is checked against. Slow; for small inputs only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tests/codec/encoder_samples.h"

namespace quarnel::test {

// The command forms as the decoder reads them: width of the kind bits plus
// any length and offset fields, the lengths each can state and its reach.
struct CopyForm {
  int bits;
  std::size_t minLength;
  std::size_t maxLength;
  std::size_t reach;
};
inline constexpr CopyForm copyForms[] = {
    {2 + 8, 2, 2, 256},
    {3 + 9, 3, 3, 512},
    {3 + 10, 4, 4, 1024},
    {3 + 8 + 12, 1, 256, 4096},
};

// The fewest stream bits that produce x, found by trying at every state of
// the decoder every command it can read with every length and distance, and
// keeping a copy only when doing it byte by byte, as the decoder does,
// writes the input's bytes. The decoder's state is how many bytes at the
// start of x remain to be written; the bytes after them already hold x.
// forms may be narrowed, to show what a case loses without a form's
// farthest reach.
inline std::uint64_t exhaustiveMinimumBits(const Bytes& x,
                                           std::span<const CopyForm> forms = copyForms) {
  const std::size_t n = x.size();
  std::vector<std::uint64_t> fewest(n + 1, ~std::uint64_t{0});
  fewest[0] = 0;
  for (std::size_t left = 1; left <= n; ++left) {
    std::uint64_t best = ~std::uint64_t{0};
    for (std::size_t k = 1; k <= 264 && k <= left; ++k) {
      const std::uint64_t bits = (k <= 8 ? 2 + 3 : 3 + 8) + 8 * k;
      best = std::min(best, bits + fewest[left - k]);
    }
    for (const CopyForm& form : forms) {
      for (std::size_t distance = 1; distance <= form.reach; ++distance) {
        // The first byte copied is x[left - 1], from x[left - 1 + distance].
        if (left - 1 + distance >= n)
          break;
        // Copying byte by byte, each byte read is either past `left`, and so
        // already x, or one this copy wrote and found equal to x. The copy of
        // each length writes x exactly when every byte it reads equals the
        // byte it writes.
        for (std::size_t length = 1; length <= form.maxLength && length <= left; ++length) {
          const std::size_t at = left - length;
          if (x[at] != x[at + distance])
            break;
          if (length >= form.minLength)
            best = std::min(best, static_cast<std::uint64_t>(form.bits) + fewest[left - length]);
        }
      }
    }
    fewest[left] = best;
  }
  return fewest[n];
}

}  // namespace quarnel::test
