// An output that appears only complete: a named one is an output file as
// create writes its OUT (output_file.h); "-" is standard output, where the
// bytes are held in an unnamed temporary file and copied out only at the
// end, so that a failure part-way writes nothing there either, and where
// they are not sent to a terminal without -f. A command whose output may
// be far larger than memory or disk allows to hold again asks for it
// streamed instead: standard output then gets the bytes as they come, as
// create writes it, and a failure part-way leaves the bytes written before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pack/io/file_access.h"
#include "pack/io/output_file.h"

namespace quarnel::pack {

struct WholeOutput {
  bool toStandardOutput = false;
  bool replace = false;   // -f
  bool streamed = false;  // set before startWholeOutput: standard output is not held back
  OutputFile file;        // for a named output
  FilePtr spool;          // for standard output, unless streamed
};

// Prepares output for name; false, with error, when it is refused.
// existing gets the identity of a regular file that name already holds.
bool startWholeOutput(const std::string& name, bool force, WholeOutput& output, std::string& error,
                      FileIdentity* existing = nullptr);

// False with error, or with error empty when streamed standard output's
// reader went away.
bool writeWholeOutput(WholeOutput& output, const std::uint8_t* bytes, std::size_t size,
                      std::string& error);

// Puts the output in place; until then nothing is under its name. False
// with error empty when standard output's reader went away before the end.
bool commitWholeOutput(WholeOutput& output, std::string& error);

}  // namespace quarnel::pack
