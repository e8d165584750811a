// The shortest command sequence for a section, given exact match
// information: a shortest path over the positions of the data in parse
// order, where every command that can start at a position is an edge.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/command_cost_model.h"
#include "codec/match_finder.h"
#include "quarnel/section_header.h"

namespace quarnel {

struct ParsedStream {
  std::vector<Command> commands;  // in the order the decoder reads them
  std::uint64_t bits = 0;         // their total cost under commandBits
};

// The same, with the commands in the parse's working memory.
struct ParsedCommands {
  std::span<const Command> commands;
  std::uint64_t bits = 0;
};

// The best command from one position: its kind and length.
struct ParseChoice {
  CommandKind kind;
  std::uint16_t length;
};

// The parse's working memory, for up to maxSectionBytes positions; nothing
// in it needs to be set before a parse.
struct ParseMemory {
  std::array<std::int32_t, maxSectionBytes + 1> best;
  std::array<ParseChoice, maxSectionBytes> choice;
  std::array<std::int32_t, maxSectionBytes> runs;
  std::array<std::int32_t, maxSectionBytes> copies;
  std::array<Command, maxSectionBytes> commands;
};

// The minimum number of stream bits over all command sequences that produce
// the data the matches were found in, and one sequence that reaches it, in
// memory.commands. Linear in the number of positions (at most
// maxSectionBytes); allocates nothing.
ParsedCommands parseOptimal(std::span<const MatchInfo> matches, ParseMemory& memory);

// The same in memory of its own, for callers that encode now and then.
ParsedStream parseOptimal(std::span<const MatchInfo> matches);

}  // namespace quarnel
