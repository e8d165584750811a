// The words that name the commands in a listing, said once for the writer
// and the parser.
#pragma once

#include <string_view>

#include "codec/command_cost_model.h"

namespace quarnel::pack {

struct CommandWord {
  std::string_view word;
  CommandKind kind;
};

inline constexpr CommandWord commandWords[] = {
    {"lit", CommandKind::shortLiterals}, {"longlit", CommandKind::longLiterals},
    {"copy2", CommandKind::copy2},       {"copy3", CommandKind::copy3},
    {"copy4", CommandKind::copy4},       {"longcopy", CommandKind::copyLong},
};

constexpr std::string_view commandWord(CommandKind kind) {
  for (const CommandWord& w : commandWords) {
    if (w.kind == kind) {
      return w.word;
    }
  }
  return "?";
}

}  // namespace quarnel::pack
