// JSON string literals for arbitrary bytes. File names on this system are
// byte strings, not necessarily UTF-8, yet a JSON document must be valid
// UTF-8: valid UTF-8 sequences are kept, quotes, backslashes and control
// characters are escaped, and each byte that is not part of a valid
// sequence becomes the escape \udcXX (0xDC00 + the byte), from which a
// reader can recover the exact name.
#pragma once

#include <string>

namespace quarnel::pack {

// The bytes as a JSON string literal, quotes included.
std::string jsonString(const std::string& bytes);

}  // namespace quarnel::pack
