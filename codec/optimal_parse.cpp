// Backward shortest path: best[j] is the fewest bits that produce data[j..]
// from position j on. Three edge families have many lengths at one price per
// byte, so each is a sliding-window minimum kept in a monotonic queue:
//  - a literal run of k bytes costs a fixed part plus 8k, so the best run
//    from j is 8 * (p - j) + best[p] minimised over p in j+1..j+8 for the
//    short form and over p in j+9..j+264 for the long one;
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

// The edges from one position, in the order in which they win ties: a
// cheapest edge is chosen, and among cheapest ones the first. An edge's key
// is its cost times edgeKinds plus its place in this order, so the smallest
// key is the edge chosen, and the minimum can be taken in any order.
enum Edge : std::int32_t {
  shortRunEdges = 0,  // literal runs of 1 to maxShortLiterals bytes
  longRunEdge = maxShortLiterals,
  copy2Edge,
  copy3Edge,
  copy4Edge,
  copyLongEdge,
  edgeKinds = 16,
};

ParseChoice edgeChoice(std::int32_t edge, std::int32_t copyLength, std::int32_t runLength) {
  switch (edge) {
    case longRunEdge:
      return {CommandKind::longLiterals, static_cast<std::uint16_t>(runLength)};
    case copy2Edge:
      return {CommandKind::copy2, 2};
    case copy3Edge:
      return {CommandKind::copy3, 3};
    case copy4Edge:
      return {CommandKind::copy4, 4};
    case copyLongEdge:
      return {CommandKind::copyLong, static_cast<std::uint16_t>(copyLength)};
    default:
      return {CommandKind::shortLiterals, static_cast<std::uint16_t>(edge - shortRunEdges + 1)};
  }
}

}  // namespace

ParsedCommands parseOptimal(std::span<const MatchInfo> matches, ParseMemory& memory,
                            ParseScratch scratch) {
  const auto size = static_cast<std::int32_t>(matches.size());
  // No key overflows: a position's cost is at most 13 bits a byte.
  std::int32_t* const best = scratch.data();  // maxSectionBytes + 1 words
  ParseChoice* const choice = memory.choice.data();
  best[size] = 0;

  auto bestAt = [&](std::int32_t p) { return best[p]; };
  auto runKey = [&](std::int32_t p) { return 8 * p + best[p]; };
  auto key = [](std::int32_t cost, std::int32_t edge) { return cost * edgeKinds + edge; };
  MinQueue shortRuns{best + maxSectionBytes + 1};
  MinQueue runs{best + 2 * maxSectionBytes + 1};
  MinQueue copies{best + 3 * maxSectionBytes + 1};
  const std::int32_t shortRunFixed = commandBits(CommandKind::shortLiterals, 1) - 8;
  const std::int32_t longRunFixed =
      commandBits(CommandKind::longLiterals, minLongLiterals) - 8 * minLongLiterals;

  for (std::int32_t j = size - 1; j >= 0; --j) {
    const MatchInfo& m = matches[static_cast<std::size_t>(j)];
    // Short runs are a window too, of ends j+1..j+8; among ends of equal
    // cost the queue keeps the nearest, the shortest run, which wins ties.
    shortRuns.push(j + 1, runKey);
    shortRuns.dropBeyond(j + maxShortLiterals);
    const std::int32_t shortEnd = shortRuns.best();
    std::int32_t chosen =
        key(shortRunFixed + runKey(shortEnd) - 8 * j, shortRunEdges + shortEnd - j - 1);
    if (j + minLongLiterals <= size) {
      runs.push(j + minLongLiterals, runKey);
    }
    runs.dropBeyond(j + maxLongLiterals);
    const std::int32_t runEnd = runs.empty() ? 0 : runs.best();
    if (!runs.empty()) {
      chosen = std::min(chosen, key(longRunFixed + runKey(runEnd) - 8 * j, longRunEdge));
    }
    if (m.distance2 != 0) {
      chosen = std::min(chosen, key(commandBits(CommandKind::copy2, 2) + best[j + 2], copy2Edge));
    }
    if (m.distance3 != 0) {
      chosen = std::min(chosen, key(commandBits(CommandKind::copy3, 3) + best[j + 3], copy3Edge));
    }
    if (m.distance4 != 0) {
      chosen = std::min(chosen, key(commandBits(CommandKind::copy4, 4) + best[j + 4], copy4Edge));
    }
    copies.push(j + 1, bestAt);
    copies.dropBeyond(j + m.longestLength);
    const std::int32_t copyEnd = copies.empty() ? 0 : copies.best();
    if (m.longestLength > 0 && !copies.empty()) {
      const std::int32_t cost = commandBits(CommandKind::copyLong, copyEnd - j) + best[copyEnd];
      chosen = std::min(chosen, key(cost, copyLongEdge));
    }

    best[j] = chosen / edgeKinds;
    choice[j] = edgeChoice(chosen % edgeKinds, copyEnd - j, runEnd - j);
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
  const auto scratch = std::make_unique<std::array<std::int32_t, parseScratchWords>>();
  const ParsedCommands parsed = parseOptimal(matches, *memory, *scratch);
  return {{parsed.commands.begin(), parsed.commands.end()}, parsed.bits};
}

}  // namespace quarnel
