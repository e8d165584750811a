// Opening a command's IN and OUT.
#include "pack/io/in_and_out.h"

#include "pack/io/standard_streams.h"
#include "pack/text/messages.h"

namespace quarnel::pack {

// Both operands must be present before the call, since neither index is checked here.
bool openInAndOut(const PackOptions& options, StandardOut standardOut, const char* isTheInput,
                  InAndOut& io) {
  io.inName = shownInputName(options.operands[0]);
  std::string error;
  io.in = openInput(options.operands[0], error);
  if (io.in == nullptr) {
    reportAboutFile(io.inName, error);
    return false;
  }
  // Taken from the open file, not its name, so a redirected standard input can be matched against
  // OUT too.
  const FileIdentity input = identityOf(io.in.get());
  SinkChoice choice;
  choice.force = options.force;
  choice.heldBack = standardOut == StandardOut::heldBack;
  // Borrows the local input without copying it, so choice must not outlive this call.
  choice.inputs = std::span(&input, 1);
  choice.isAnInput = isTheInput;
  return openSink(options.operands[1], choice, io.out);
}

}  // namespace quarnel::pack
