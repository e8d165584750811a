// Compiled with a tool's include path, this must fail at its second line:
// a tool reaches the library through quarnel/*.h alone.
#include "platform/descriptor_io.h"
#include "codec/section_decoder.h"
