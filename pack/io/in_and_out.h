// The IN and OUT of the commands that turn one file into another
// (optimize, recover, assemble): IN opened for reading ("-": standard
// input), then OUT as an output sink ("-": standard output), refused when
// it is IN itself under any name.
#pragma once

#include <cstdint>
#include <string>

#include "pack/cli/pack_options.h"
#include "pack/io/file_access.h"
#include "pack/io/output_sink.h"

namespace quarnel::pack {

struct InAndOut {
  std::string inName;  // as messages name IN
  FilePtr in;
  OutputSink out;
};

enum class StandardOut : std::uint8_t { streamed, heldBack };

// Opens operands[0] and operands[1]; false, said, when either cannot be
// used. isTheInput is what is said about an OUT that is IN.
bool openInAndOut(const PackOptions& options, StandardOut standardOut, const char* isTheInput,
                  InAndOut& io);

}  // namespace quarnel::pack
