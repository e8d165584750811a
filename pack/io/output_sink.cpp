// Writing an output, named or standard, with one behaviour on failure.
#include "pack/io/output_sink.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "pack/io/standard_streams.h"
#include "pack/text/messages.h"
#include "platform/file_names.h"

namespace quarnel::pack {
namespace {

// Ends the output; says why unless standard output's reader went away.
bool fail(OutputSink& sink, const std::string& error) {
  // Marked before anything is said, so that writeToSink and commitSink return false from here on.
  // An empty error ends the output without a message, and the constant false lets callers write
  // `step || fail(...)`.
  sink.failed = true;
  if (!error.empty()) {
    if (sink.progress != nullptr) {
      clearProgress(*sink.progress);
    }
    reportAboutFile(sink.shown, error);
  }
  return false;
}

// The three outcomes become one bool: a reader that went away sets readerGone and passes an empty
// error to fail, so the sink ends silently, while any other failure is reported with its reason.
bool toStandardOutput(OutputSink& sink, const std::uint8_t* bytes, std::size_t size) {
  std::string error;
  switch (writeToStandardOutput(bytes, size, error)) {
    case StreamWrite::written:
      return true;
    case StreamWrite::closed:
      sink.readerGone = true;
      return fail(sink, "");
    case StreamWrite::failed:
      break;
  }
  return fail(sink, error);
}

bool isAnInput(const SinkChoice& choice, const FileIdentity& existing) {
  return std::any_of(choice.inputs.begin(), choice.inputs.end(),
                     [&](const FileIdentity& input) { return sameFile(existing, input); });
}

// Unlike fail, this leaves sink.failed unset: a refusal belongs to openSink, whose false result is
// what tells the caller not to write.
bool refuse(OutputSink& sink, const std::string& error) {
  reportAboutFile(sink.shown, error);
  return false;
}

// The held-back bytes copied out to standard output.
bool sendSpool(OutputSink& sink) {
  std::FILE* spool = sink.spool.get();
  // The flush brings stdio's buffered bytes into the temporary file, and the seek both rewinds it
  // and is what C requires between writing a stream and reading it.
  if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) {
    return fail(sink, systemError(errno));
  }
  std::vector<std::uint8_t> block(64 * 1024);
  for (;;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), spool);
    if (n == 0) {
      break;
    }
    if (!toStandardOutput(sink, block.data(), n)) {
      return false;
    }
  }
  // A read of 0 bytes ends the loop on an error as well as at the end; only ferror tells the two
  // apart.
  return !std::ferror(spool) || fail(sink, systemError(EIO));
}

}  // namespace

bool openSink(const std::string& name, const SinkChoice& choice, OutputSink& sink,
              FileIdentity* existing) {
  // The name to show is settled before the checks, since refuse prints it. The input check comes
  // before startOutput, so an output that is one of the inputs is turned down before any output is
  // started.
  sink.replace = choice.force;
  sink.toStandardOutput = namesStandardStream(name);
  sink.shown = sink.toStandardOutput ? standardOutputShown : name;
  FileIdentity found;
  if (sink.toStandardOutput) {
    if (!choice.force && !choice.terminalAllowed && standardOutputIsTerminal()) {
      return refuse(sink, sectionsToTerminal);
    }
    found = standardOutputFile();
  } else if (const std::string error = outputProblem(name, choice.force, &found); !error.empty()) {
    return refuse(sink, error);
  }
  if (existing != nullptr) {
    *existing = found;
  }
  if (isAnInput(choice, found)) {
    return refuse(sink, choice.isAnInput);
  }
  std::string error;
  if (!sink.toStandardOutput) {
    return startOutput(name, sink.file, error) || refuse(sink, error);
  }
  // Holding back matters for standard output alone; a named output has returned above and stays
  // out of sight until its commit anyway.
  sink.heldBack = choice.heldBack;
  if (sink.heldBack) {
    sink.spool.reset(platform::openScratchFile());
    if (sink.spool == nullptr) {
      return refuse(sink, systemError(errno));
    }
  }
  return true;
}

void openStandardOutputSink(OutputSink& sink) {
  SinkChoice choice;
  choice.terminalAllowed = true;
  // The result can be dropped: a terminal is allowed, the list of inputs is empty and nothing is
  // held back, so no path to refuse is reached.
  openSink(standardStreamName, choice, sink);
}

bool writeToSink(OutputSink& sink, const std::uint8_t* bytes, std::size_t size) {
  if (sink.failed) {
    return false;
  }
  std::string error;
  if (!sink.toStandardOutput) {
    return writeAll(sink.file.fd, bytes, size, error) || fail(sink, error);
  }
  if (!sink.heldBack) {
    return toStandardOutput(sink, bytes, size);
  }
  // For a size of 0 fwrite is not called, so bytes may be null then.
  if (size != 0 && std::fwrite(bytes, 1, size, sink.spool.get()) != size) {
    return fail(sink, systemError(errno != 0 ? errno : EIO));
  }
  return true;
}

bool writeToSink(OutputSink& sink, const std::string& text) {
  return writeToSink(sink, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool commitSink(OutputSink& sink) {
  if (sink.failed) {
    return false;
  }
  if (!sink.toStandardOutput) {
    std::string error;
    return finishOutput(sink.file, sink.replace, error) || fail(sink, error);
  }
  // Streamed output has already gone out, so there is nothing left to do for it.
  return !sink.heldBack || sendSpool(sink);
}

}  // namespace quarnel::pack
