// JSON string literals for arbitrary bytes. File names on this system are
// byte strings, not necessarily UTF-8, yet a JSON document must be valid
// UTF-8: valid UTF-8 sequences are kept, quotes, backslashes and control
// characters are escaped, and each byte that is not part of a valid
// sequence becomes the escape \udcXX (0xDC00 + the byte), from which a
// reader can recover the exact name.
#pragma once

#include <cstddef>
#include <string>

namespace quarnel::pack {

// Length of the valid UTF-8 sequence starting at bytes[pos], or 0 when there
// is none (overlong forms, surrogates and code points past U+10FFFF count
// as invalid). pos must be less than bytes.size().
std::size_t utf8SequenceLength(const std::string& bytes, std::size_t pos);

// The bytes as a JSON string literal, quotes included.
std::string jsonString(const std::string& bytes);

}  // namespace quarnel::pack
