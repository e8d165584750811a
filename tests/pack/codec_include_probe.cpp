// Compiled with a tool's include path, this must fail at its second
// include: a tool reaches the library through quarnel/*.h alone, while its
// own folders and platform/ stay in reach.
#include "platform/descriptor_io.h"

#include "codec/section_decoder.h"
