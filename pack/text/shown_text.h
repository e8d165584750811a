// File names and other user-given texts as quarnel-pack shows them in the
// table and on standard error, quoted the way a shell would take them back
// (as ls and other tools show such names): a text of printable characters
// only (valid UTF-8 included) is shown as it is; any other is shown as
// $'...', where \n, \t, \r, \a, \b, \f, \v, \\ and \' stand for themselves
// and any other control byte, C1 control or byte that is not valid UTF-8 is
// written as \ooo in octal. So a name can neither fake a table row or a
// message nor send escape sequences to the terminal. (JSON output has its
// own escaping; see json_text.h.)
#pragma once

#include <string>

namespace quarnel::pack {

// A file name: bare when it is safe to show, $'...' otherwise (and when it
// starts with $', so that no bare name looks like a quoted one).
std::string shownName(const std::string& name);

// A text inside a message, always quoted: 'text' when it is safe and has no
// quote in it, $'...' otherwise.
std::string quotedText(const std::string& text);

}  // namespace quarnel::pack
