// The shortest command sequence for a section, given exact match
// information: a shortest path over the positions of the data in parse
// order, where every command that can start at a position is an edge.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/command_cost_model.h"
#include "codec/match_finder.h"

namespace quarnel {

struct ParsedStream {
  std::vector<Command> commands;  // in the order the decoder reads them
  std::uint64_t bits = 0;         // their total cost under commandBits
};

// The minimum number of stream bits over all command sequences that produce
// the data the matches were found in, and one sequence that reaches it.
// Linear in the number of positions.
ParsedStream parseOptimal(const std::vector<MatchInfo>& matches);

}  // namespace quarnel
