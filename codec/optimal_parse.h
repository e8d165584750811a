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
// in it needs to be set before a parse. Besides it the parse takes words of
// scratch: the best costs and its three queues.
struct ParseMemory {
  std::array<ParseChoice, maxSectionBytes> choice;
  std::array<Command, maxSectionBytes> commands;
};
inline constexpr std::size_t parseScratchWords = 4 * maxSectionBytes + 1;
using ParseScratch = std::span<std::int32_t, parseScratchWords>;

// The minimum number of stream bits over all command sequences that produce
// the data the matches were found in, and one sequence that reaches it, in
// memory.commands. Linear in the number of positions (at most
// maxSectionBytes); allocates nothing. matches may not lie in scratch.
ParsedCommands parseOptimal(std::span<const MatchInfo> matches, ParseMemory& memory,
                            ParseScratch scratch);

// The same in memory of its own, for callers that encode now and then.
ParsedStream parseOptimal(std::span<const MatchInfo> matches);

}  // namespace quarnel
