// Where every command's output goes: a named file or, for "-", standard
// output, written through one type so that every command behaves the same
// on a failure. A named output is an output file (output_file.h): nothing
// appears under its name until commitSink, and a failure removes its
// temporary file. Standard output gets the bytes as they come, so memory
// stays flat for any size of output, and a failure leaves there the bytes
// written before it; a command that must not write anything until it knows
// the whole is right (assemble) asks for it held back instead: the bytes
// wait in an unnamed temporary file and go out at commitSink.
//
// The first failure is said on standard error, naming the output, and ends
// the output: later writes and the commit do nothing and return false. A
// reader of standard output that went away (as with `| head`) has all it
// wanted: that failure is not said.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pack/io/file_access.h"
#include "pack/io/output_file.h"
#include "pack/text/progress_line.h"

namespace quarnel::pack {

struct SinkChoice {
  bool force = false;  // -f: a regular file is replaced, and a terminal may take sections
  bool heldBack = false;
  bool terminalAllowed = false;  // the bytes are fit for a terminal (decoded bytes, a listing)
  // Files the output may not be, and what is said when it is one of them.
  std::span<const FileIdentity> inputs;
  const char* isAnInput = "";
};

struct OutputSink {
  std::string shown;  // how messages name the output
  bool toStandardOutput = false;
  bool replace = false;
  bool heldBack = false;
  bool failed = false;               // a write failed: nothing more goes out
  bool readerGone = false;           // the failure was standard output's reader going away
  ProgressLine* progress = nullptr;  // cleared before a message, when there is one
  OutputFile file;                   // a named output's
  FilePtr spool;                     // held-back standard output's bytes
};

// Opens the output for name; false, said, when it is refused. existing
// gets the identity of the regular file the output would replace (for
// standard output, of the file it writes to).
bool openSink(const std::string& name, const SinkChoice& choice, OutputSink& sink,
              FileIdentity* existing = nullptr);

// Standard output for bytes fit for a terminal (a listing, decoded bytes),
// streamed: that is never refused.
void openStandardOutputSink(OutputSink& sink);

bool writeToSink(OutputSink& sink, const std::uint8_t* bytes, std::size_t size);

bool writeToSink(OutputSink& sink, const std::string& text);

// Puts a named output in place, or sends held-back bytes out; false when
// the output failed, now or before.
bool commitSink(OutputSink& sink);

}  // namespace quarnel::pack
