// The command line as UTF-8. POSIX passes bytes, taken as they are; Windows
// passes UTF-16, whose every name (also those outside the console's code
// page) is turned into UTF-8 here, since argv holds only the code page's.
#pragma once

#include <string>
#include <vector>

namespace quarnel::platform {

// The arguments after the program's name.
std::vector<std::string> programArguments(int argc, char** argv);

// Standard input and output carry bytes as they are: on Windows they are
// put in binary mode (no CR LF for LF, no end at Ctrl-Z); nothing on POSIX.
void useBinaryStandardStreams();

}  // namespace quarnel::platform
