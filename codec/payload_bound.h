// The size bound of a split payload, from the cost of literal runs alone:
// every stream is at most as long as the literal-only one for its bytes,
// and data with no repeats within a copy's reach has nothing shorter.
#pragma once

#include <cstdint>

namespace quarnel {

// The fewest stream bits that state n bytes as literal runs only.
std::uint64_t literalOnlyBits(std::uint64_t n);

// The most payload bytes whose literal-only section fits: every section of
// a split payload but the last holds at least this many.
std::uint64_t surelyFittingPiece();

}  // namespace quarnel
