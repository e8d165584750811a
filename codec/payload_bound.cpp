// Literal runs come in two forms: up to maxShortLiterals bytes for a small
// fixed cost, up to maxLongLiterals for a larger one. Full long runs are
// cheapest per byte; what is left after them takes short runs or one more
// long run, whichever costs less.
#include "codec/payload_bound.h"

#include <algorithm>
#include <limits>

#include "codec/command_cost_model.h"
#include "quarnel/payload.h"
#include "quarnel/section_header.h"

namespace quarnel {
namespace {

constexpr std::uint64_t shortRunFixed = commandBits(CommandKind::shortLiterals, 1) - 8;
constexpr std::uint64_t longRunFixed =
    commandBits(CommandKind::longLiterals, minLongLiterals) - 8 * minLongLiterals;

constexpr std::uint64_t literalBits(std::uint64_t n) {
  const std::uint64_t fullRuns = n / maxLongLiterals;
  const std::uint64_t rest = n % maxLongLiterals;
  std::uint64_t restFixed = 0;
  if (rest != 0) {
    const std::uint64_t shortRuns = (rest + maxShortLiterals - 1) / maxShortLiterals;
    restFixed = rest >= minLongLiterals ? std::min(shortRuns * shortRunFixed, longRunFixed)
                                        : shortRuns * shortRunFixed;
  }
  return 8 * n + fullRuns * longRunFixed + restFixed;
}

constexpr std::uint64_t sectionBytesFor(std::uint64_t bits) {
  return sectionHeaderSize + (bits + 7) / 8;
}

constexpr std::uint64_t fittingPiece() {
  std::uint64_t n = maxSectionBytes;
  while (sectionBytesFor(literalBits(n)) > maxSectionBytes) {
    --n;
  }
  return n;
}

constexpr std::uint64_t fitting = fittingPiece();

}  // namespace

std::uint64_t literalOnlyBits(std::uint64_t n) {
  return literalBits(n);
}

std::uint64_t surelyFittingPiece() {
  return fitting;
}

// Every section but the last holds at least `fitting` bytes, so there are
// at most size / fitting of them, each at most maxSectionBytes; when there
// are that many, the last holds at most size % fitting bytes.
std::optional<std::uint64_t> encodedPayloadBound(std::uint64_t size) noexcept {
  const std::uint64_t fullSections = size / fitting;
  const std::uint64_t rest = size % fitting;
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (fullSections > (most - maxSectionBytes) / maxSectionBytes) {
    return std::nullopt;
  }
  return fullSections * maxSectionBytes + (rest == 0 ? 0 : sectionBytesFor(literalBits(rest)));
}

}  // namespace quarnel
