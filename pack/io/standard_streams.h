// "-" as a file name: standard input where a command reads a file, standard
// output as create's OUT. Standard input is read strictly forward, like a
// pipe, whatever it is; a name that really is "-" is reached as "./-".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pack/io/file_access.h"

namespace quarnel::pack {

inline constexpr const char* standardStreamName = "-";

bool namesStandardStream(const std::string& name);

// How messages name an input: "standard input" for "-", else the name.
std::string shownInputName(const std::string& name);

inline constexpr const char* standardOutputShown = "standard output";

// openForReading, or for "-" standard input (a duplicate of its descriptor,
// so closing it leaves standard input as it was).
FilePtr openInput(const std::string& name, std::string& error);

bool standardOutputIsTerminal();

// The file standard output writes to, when it is a regular file (so that
// writing into an input can be refused); unknown otherwise.
FileIdentity standardOutputFile();

// The file an input name stands for now ("-": standard input's), found
// before it is opened; unknown when there is none.
FileIdentity identityOfInput(const std::string& name);

// Standard output that writes into one of the inputs named, as after
// `>> IN`, is refused (said on standard error) before anything is written:
// writing would change an input, or feed a run its own output. True when
// refused.
bool refuseStandardOutputIntoInputs(const std::vector<std::string>& names);

// The same for one input as it is opened, since its name may stand for
// another file by then.
bool refuseStandardOutputInto(std::FILE* input);

enum class StreamWrite : std::uint8_t {
  written,
  closed,  // the reader went away (a pipe closed early): stop quietly
  failed,  // error says why
};

// Writes all of bytes to standard output, unbuffered.
StreamWrite writeToStandardOutput(const std::uint8_t* bytes, std::size_t size, std::string& error);

}  // namespace quarnel::pack
