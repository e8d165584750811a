// The start-up rule of both programs: descriptors 0, 1 and 2 are open before
// anything else is, so that no file the program opens later takes the place
// of standard input, output or error (a closed standard input would
// otherwise read the examined file; a closed standard error would write
// messages into an output file).
#pragma once

namespace quarnel::platform {

// Opens /dev/null, read-only, on each of descriptors 0, 1 and 2 that is
// closed, so that writes to a closed output still fail. Call it
// first thing in main. False when one could not be opened; the program must
// then stop without opening anything.
bool ensureStandardDescriptors();

}  // namespace quarnel::platform
