// Backward shortest path: best[j] is the fewest bits that produce data[j..]
// from position j on. Two edge families have many lengths at one price per
// byte, so each is a sliding-window minimum kept in a monotonic queue:
//  - a long literal run of k bytes costs a fixed part plus 8k, so the best
//    run from j is 8 * (p - j) + best[p] minimised over p in j+9..j+264;
//  - a long copy costs the same for every length up to the longest match
//    L(j), so it is the minimum of best over j+1..j+L(j). Since L(j+1) >=
//    L(j) - 1, the window's far end never moves outward as j falls.
#include "codec/optimal_parse.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace quarnel {

namespace {

// A queue of positions whose keys increase from front to back; positions are
// pushed in falling order and leave from the front once out of the window.
// Each position is pushed at most once, so the storage holds every push.
struct MinQueue {
  std::int32_t* positions;
  std::size_t front = 0;
  std::size_t back = 0;

  bool empty() const { return front == back; }
  template <typename Key>
  void push(std::int32_t position, Key key) {
    while (!empty() && key(positions[back - 1]) >= key(position)) {
      --back;
    }
    positions[back++] = position;
  }
  void dropBeyond(std::int32_t last) {
    while (!empty() && positions[front] > last) {
      ++front;
    }
  }
  std::int32_t best() const { return positions[front]; }
};

}  // namespace

ParsedCommands parseOptimal(std::span<const MatchInfo> matches, ParseMemory& memory) {
  const auto size = static_cast<std::int32_t>(matches.size());
  const auto n = matches.size();
  constexpr std::int64_t unreachable = std::numeric_limits<std::int64_t>::max() / 4;
  std::int64_t* const best = memory.best.data();
  ParseChoice* const choice = memory.choice.data();
  best[n] = 0;

  auto bestAt = [&](std::int32_t p) { return best[static_cast<std::size_t>(p)]; };
  auto runKey = [&](std::int32_t p) { return 8 * std::int64_t{p} + bestAt(p); };
  MinQueue runs{memory.runs.data()};
  MinQueue copies{memory.copies.data()};
  const std::int64_t longRunFixed =
      commandBits(CommandKind::longLiterals, minLongLiterals) - 8 * minLongLiterals;

  for (std::int32_t j = size - 1; j >= 0; --j) {
    const MatchInfo& m = matches[static_cast<std::size_t>(j)];
    std::int64_t cost = unreachable;
    ParseChoice pick{CommandKind::shortLiterals, 1};
    auto consider = [&](CommandKind kind, std::int32_t length, std::int64_t candidate) {
      if (candidate < cost) {
        cost = candidate;
        pick = {kind, static_cast<std::uint16_t>(length)};
      }
    };

    for (std::int32_t k = 1; k <= maxShortLiterals && j + k <= size; ++k) {
      consider(CommandKind::shortLiterals, k,
               commandBits(CommandKind::shortLiterals, k) + bestAt(j + k));
    }
    if (j + minLongLiterals <= size) {
      runs.push(j + minLongLiterals, runKey);
    }
    runs.dropBeyond(j + maxLongLiterals);
    if (!runs.empty()) {
      const std::int32_t p = runs.best();
      consider(CommandKind::longLiterals, p - j, longRunFixed + runKey(p) - 8 * std::int64_t{j});
    }

    if (m.distance2 != 0) {
      consider(CommandKind::copy2, 2, commandBits(CommandKind::copy2, 2) + bestAt(j + 2));
    }
    if (m.distance3 != 0) {
      consider(CommandKind::copy3, 3, commandBits(CommandKind::copy3, 3) + bestAt(j + 3));
    }
    if (m.distance4 != 0) {
      consider(CommandKind::copy4, 4, commandBits(CommandKind::copy4, 4) + bestAt(j + 4));
    }
    copies.push(j + 1, bestAt);
    copies.dropBeyond(j + m.longestLength);
    if (m.longestLength > 0 && !copies.empty()) {
      const std::int32_t p = copies.best();
      consider(CommandKind::copyLong, p - j, commandBits(CommandKind::copyLong, p - j) + bestAt(p));
    }

    best[static_cast<std::size_t>(j)] = cost;
    choice[static_cast<std::size_t>(j)] = pick;
  }

  std::size_t count = 0;
  for (std::int32_t j = 0; j < size;) {
    const ParseChoice c = choice[static_cast<std::size_t>(j)];
    const MatchInfo& m = matches[static_cast<std::size_t>(j)];
    std::uint16_t distance = 0;
    switch (c.kind) {
      case CommandKind::copy2:
        distance = m.distance2;
        break;
      case CommandKind::copy3:
        distance = m.distance3;
        break;
      case CommandKind::copy4:
        distance = m.distance4;
        break;
      case CommandKind::copyLong:
        distance = m.longestDistance;
        break;
      case CommandKind::shortLiterals:
      case CommandKind::longLiterals:
        break;
    }
    memory.commands[count++] = {c.kind, c.length, distance};
    j += c.length;
  }
  return {{memory.commands.data(), count}, static_cast<std::uint64_t>(best[0])};
}

ParsedStream parseOptimal(std::span<const MatchInfo> matches) {
  const auto memory = std::make_unique<ParseMemory>();
  const ParsedCommands parsed = parseOptimal(matches, *memory);
  return {{parsed.commands.begin(), parsed.commands.end()}, parsed.bits};
}

}  // namespace quarnel
