// The examiner's own texts as the end-to-end tests expect them, byte for
// byte: the banner, the questions and the closing words.
#pragma once

#include <string>

namespace quarnel::test {

inline const std::string banner =
    "--------------------------------\n"
    "This is quarnel version 1.0\n"
    "It walks a file of compressed sections, one section at a time,\n"
    "shows each section's header, decodes its data and checks its checksum,\n"
    "and can save the decoded bytes of any section to a file you name.\n"
    "Answer each question with y or n and press Enter.\n"
    "--------------------------------\n\n";
inline const std::string askFile =
    "Enter filename of .dat file to examine (please include the \".dat\"): ";
inline const std::string askSave = "Save decompressed data (y/n)? ";
inline const std::string askName = "Enter filename: ";
inline const std::string askContinue = "\nContinue to next header (y/n)? ";
inline const std::string endReached = "End of file reached.  ";
inline const std::string goodbye = "Goodbye!\n";

}  // namespace quarnel::test
