// Writing an output whole.
#include "pack/io/whole_output.h"
#include "platform/file_names.h"

#include <cerrno>
#include <vector>

#include "pack/io/standard_streams.h"
#include "pack/text/messages.h"

namespace quarnel::pack {

// Carries one output from start through writes to commit, by one of three routes fixed at the
// start: a named file, a spool for standard output, or standard output directly. The calls must
// come in that order, because toStandardOutput and the open file or spool set here decide what
// writeWholeOutput and commitWholeOutput do.
bool startWholeOutput(const std::string& name, bool force, WholeOutput& output, std::string& error,
                      FileIdentity* existing) {
  output.replace = force;
  if (namesStandardStream(name)) {
    output.toStandardOutput = true;
    if (!force && standardOutputIsTerminal()) {
      error = sectionsToTerminal;
      return false;
    }
    if (existing != nullptr) {
      *existing = standardOutputFile();
    }
    if (output.streamed) {
      return true;
    }
    output.spool.reset(platform::openScratchFile());
    if (output.spool == nullptr) {
      error = systemError(errno);
      return false;
    }
    return true;
  }
  // An empty text from outputProblem means the name is acceptable; only then is the output file
  // started.
  error = outputProblem(name, force, existing);
  return error.empty() && startOutput(name, output.file, error);
}

bool writeWholeOutput(WholeOutput& output, const std::uint8_t* bytes, std::size_t size,
                      std::string& error) {
  if (!output.toStandardOutput) {
    return writeAll(output.file.fd, bytes, size, error);
  }
  if (output.streamed) {
    return writeToStandardOutput(bytes, size, error) == StreamWrite::written;
  }
  if (size != 0 && std::fwrite(bytes, 1, size, output.spool.get()) != size) {
    error = systemError(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool commitWholeOutput(WholeOutput& output, std::string& error) {
  if (!output.toStandardOutput) {
    return finishOutput(output.file, output.replace, error);
  }
  if (output.streamed) {
    return true;
  }
  std::FILE* spool = output.spool.get();
  // The flush brings out errors of buffered writes, such as a full disk, before standard output
  // gets a byte. The seek is also what C requires between writing a stream and reading it.
  if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) {
    error = systemError(errno);
    return false;
  }
  std::vector<std::uint8_t> block(64 * 1024);
  for (;;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), spool);
    // fread gives 0 both at the end and on an error; ferror after the loop tells them apart.
    if (n == 0) {
      break;
    }
    if (writeToStandardOutput(block.data(), n, error) != StreamWrite::written) {
      return false;  // error is empty when the reader went away: nothing to say
    }
  }
  if (std::ferror(spool)) {
    error = systemError(EIO);
    return false;
  }
  return true;
}

}  // namespace quarnel::pack
