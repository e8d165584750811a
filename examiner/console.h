// The examiner's console: prompts on its output, and the three ways it reads
// an answer or a name from its input into inputLine. Carriage returns are
// dropped from the input before any read sees them.
#pragma once

#include <cstdio>
#include <string>

namespace quarnel {

// Longest file name accepted; a longer one is refused, never cut.
inline constexpr std::size_t maxNameLength = 255;

// Longest line read through. A longer name is refused all the same, but
// input that runs on this far without a line break may never break at all
// (/dev/zero): the console keeps its first maxLineLength bytes followed by
// "...", and reads nothing more, as at the end of input. The same holds for
// more than maxLineLength bytes of white space before an answer or a name,
// of carriage returns, or of the rest of an answer line. Memory stays
// bounded however much is typed, and endless input ends the dialogue.
inline constexpr std::size_t maxLineLength = 4096;

// False for a name that would open some other file than the one typed: one
// that would have to be cut to fit, or one cut short by a NUL byte.
bool isUsableName(const std::string& name);

struct Console {
  std::FILE* in;
  std::FILE* out;
  std::string inputLine;    // the last name or answer read
  bool inputEnded = false;  // set once a line ran past maxLineLength
};

// Prints text without a line break and makes it visible before a read.
void prompt(Console& console, const char* text);

// Prints before + name + after; the name goes out byte for byte, whatever it holds.
void printWithName(Console& console, const char* before, const std::string& name,
                   const char* after);

// Reads the rest of the line, up to but not including its line break, into
// inputLine (cut as maxLineLength says). Returns false, storing nothing, at
// an empty line or the end of input.
bool readFileName(Console& console);

// Skips white space and reads one character, leaving the rest of the line
// pending. Returns that character, or '\0' (neither yes nor no) at the end
// of input, which stores nothing.
char readAnswer(Console& console);

// Reads a name for saving: first discards the rest of the pending answer
// line (more than maxLineLength bytes of it end the input), then any blank
// lines, then reads like readFileName. Returns false at
// the end of input, so that no name left over from an earlier read is used.
bool readSaveName(Console& console);

bool isYes(char answer);
bool isNo(char answer);

}  // namespace quarnel
