// The section stream's grammar, written once: the six command kinds, the
// prefix that names each, the fields that follow it and what it produces.
// The reference decoder and the trace read commands through it, the fast
// decoder builds its look-up table from it, and the stream writer and the
// assembler take their field widths from it.
//
// A command is its prefix, then its count field (the n of a literal run or
// the L of a long copy; absent from the fixed-length copies), then its
// distance field d (copies only), each read most significant bit first. A
// literal run's bytes follow, 8 bits each. The command produces count + bias
// bytes; a copy takes them from distance d + 1.
//
//   prefix  count   distance  bias  kind
//   0 0     3 bits  -         1     shortLiterals (1-8 literal bytes)
//   0 1     -       8 bits    2     copy2
//   1 0 0   -       9 bits    3     copy3
//   1 0 1   -       10 bits   4     copy4
//   1 1 0   8 bits  12 bits   1     copyLong (1-256 bytes)
//   1 1 1   8 bits  -         9     longLiterals (9-264 literal bytes)
//
// The prefixes form a code in which the first bit tells the length of the
// whole prefix: the decoders read that bit, then the rest of the prefix as
// one field, and the order of those reads is part of how a damaged stream
// stops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "quarnel/command_stream.h"

namespace quarnel {

struct CommandRule {
  CommandKind kind;
  std::uint32_t prefix;  // read most significant bit first
  int prefixWidth;
  int countWidth;   // 0: no count field, the length is bias alone
  int offsetWidth;  // 0: a literal run
  int bias;         // bytes produced = count + bias
  bool literals;    // a literal run rather than a copy
};

// Indexed by CommandKind, in the enum's order.
inline constexpr CommandRule commandGrammar[] = {
    {CommandKind::shortLiterals, 0b00, 2, 3, 0, 1, true},
    {CommandKind::copy2, 0b01, 2, 0, 8, 2, false},
    {CommandKind::copy3, 0b100, 3, 0, 9, 3, false},
    {CommandKind::copy4, 0b101, 3, 0, 10, 4, false},
    {CommandKind::copyLong, 0b110, 3, 8, 12, 1, false},
    {CommandKind::longLiterals, 0b111, 3, 8, 0, 9, true},
};

inline constexpr std::size_t commandKindCount = std::size(commandGrammar);

constexpr const CommandRule& ruleOf(CommandKind kind) {
  return commandGrammar[static_cast<std::size_t>(kind)];
}

constexpr int shortestLength(const CommandRule& rule) {
  return rule.bias;
}

constexpr int longestLength(const CommandRule& rule) {
  return rule.bias + (1 << rule.countWidth) - 1;
}

// The largest distance a copy of this kind can state.
constexpr int reachOf(const CommandRule& rule) {
  return rule.literals ? 0 : 1 << rule.offsetWidth;
}

// The prefix's first bit, then the rest of it: for each value of the first
// bit, the width of the rest and the kind each value of the rest names.
struct PrefixBranch {
  int restWidth = 0;
  std::array<CommandKind, 4> kinds{};
};

constexpr std::array<PrefixBranch, 2> prefixBranches = [] {
  std::array<PrefixBranch, 2> branches{};
  for (const CommandRule& rule : commandGrammar) {
    PrefixBranch& branch = branches[rule.prefix >> (rule.prefixWidth - 1)];
    branch.restWidth = rule.prefixWidth - 1;
    branch.kinds[rule.prefix & ((1u << branch.restWidth) - 1)] = rule.kind;
  }
  return branches;
}();

// What the decoders rely on: rows in the enum's order, prefixes that the
// first bit splits into two sets of one width each, every prefix naming one
// kind and every kind named, and a distance field on copies alone.
constexpr bool grammarIsSound() {
  for (std::size_t i = 0; i < commandKindCount; ++i) {
    const CommandRule& rule = commandGrammar[i];
    if (static_cast<std::size_t>(rule.kind) != i || rule.prefixWidth < 2 ||
        rule.prefix >> rule.prefixWidth != 0 || rule.bias < 1 ||
        rule.literals != (rule.offsetWidth == 0)) {
      return false;
    }
    for (const CommandRule& other : commandGrammar) {
      const bool sameFirst =
          rule.prefix >> (rule.prefixWidth - 1) == other.prefix >> (other.prefixWidth - 1);
      if (sameFirst && other.prefixWidth != rule.prefixWidth) {
        return false;
      }
    }
    const PrefixBranch& branch = prefixBranches[rule.prefix >> (rule.prefixWidth - 1)];
    if (rule.prefixWidth - 1 > 2 ||
        branch.kinds[rule.prefix & ((1u << branch.restWidth) - 1)] != rule.kind) {
      return false;
    }
  }
  // Each row owns a slot of its own, and there are as many slots as rows.
  return (1u << prefixBranches[0].restWidth) + (1u << prefixBranches[1].restWidth) ==
         commandKindCount;
}
static_assert(grammarIsSound());

// The public header states the same layout for the library's users; it
// cannot include this one, so the two are held together here.
constexpr bool publicLayoutAgrees() {
  for (const CommandRule& rule : commandGrammar) {
    const CommandLayout layout = commandLayout(rule.kind);
    if (layout.prefix != rule.prefix || layout.prefixWidth != rule.prefixWidth ||
        layout.countWidth != rule.countWidth || layout.offsetWidth != rule.offsetWidth ||
        isLiteralRun(rule.kind) != rule.literals) {
      return false;
    }
    const auto top = static_cast<std::uint32_t>((1u << rule.countWidth) - 1);
    if (commandLength(rule.kind, 0) != rule.bias ||
        commandLength(rule.kind, top) != longestLength(rule)) {
      return false;
    }
  }
  return maxShortLiterals == longestLength(ruleOf(CommandKind::shortLiterals)) &&
         minLongLiterals == shortestLength(ruleOf(CommandKind::longLiterals)) &&
         maxLongLiterals == longestLength(ruleOf(CommandKind::longLiterals)) &&
         maxCopyLength == longestLength(ruleOf(CommandKind::copyLong));
}
static_assert(publicLayoutAgrees());

}  // namespace quarnel
