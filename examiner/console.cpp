/*
 * Asks questions and reads names and one-letter answers over a pair of C streams, with a bound on
 * how much useless input a read will skip. Characters are taken through nextChar, which drops
 * carriage returns and, once inputEnded is set, reports the end without touching the stream again.
 * The reads leave the rest of their line behind, so a name asked for after an answer must be read
 * with readSaveName, which clears that line first.
 */
#include "examiner/console.h"

namespace quarnel {
namespace {

// Input that goes on this long without anything a read can use (only
// carriage returns, or only white space before an answer) may never give
// one: the console takes it as the end of input.
int endInput(Console& console) {
  console.inputEnded = true;
  return EOF;
}

int nextChar(Console& console) {
  if (console.inputEnded) {
    return EOF;
  }
  int c = std::getc(console.in);
  for (std::size_t dropped = 0; c == '\r'; ++dropped) {
    if (dropped == maxLineLength) {
      return endInput(console);
    }
    c = std::getc(console.in);
  }
  return c;
}

// One character of pushback is all that C guarantees, so a peek is followed by a read or another
// peek, never by a second ungetc.
int peekChar(Console& console) {
  const int c = nextChar(console);
  if (c != EOF) {
    std::ungetc(c, console.in);
  }
  return c;
}

bool isSpace(int c) {
  // The range covers tab to carriage return. EOF is negative and falls outside it, which ends the
  // skipping loops.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

void prompt(Console& console, const char* text) {
  std::fputs(text, console.out);
  std::fflush(console.out);
}

void printWithName(Console& console, const char* before, const std::string& name,
                   const char* after) {
  std::fputs(before, console.out);
  // Written by size, so a zero byte inside the name does not cut it short as fputs would.
  std::fwrite(name.data(), 1, name.size(), console.out);
  std::fputs(after, console.out);
  std::fflush(console.out);
}

bool readFileName(Console& console) {
  std::string line;
  // Peeking leaves the newline unread. A name of exactly maxLineLength is accepted; one character
  // more adds the dots and ends the input, yet the shortened name is still returned.
  for (int c = peekChar(console); c != EOF && c != '\n'; c = peekChar(console)) {
    if (line.size() == maxLineLength) {
      line += "...";
      endInput(console);
      break;
    }
    line.push_back(static_cast<char>(nextChar(console)));
  }
  if (line.empty()) {
    return false;
  }
  console.inputLine = std::move(line);
  return true;
}

char readAnswer(Console& console) {
  int c = nextChar(console);
  for (std::size_t skipped = 0; isSpace(c); ++skipped) {
    c = skipped == maxLineLength ? endInput(console) : nextChar(console);
  }
  if (c == EOF) {
    return '\0';
  }
  console.inputLine.assign(1, static_cast<char>(c));
  return static_cast<char>(c);
}

// After readAnswer took the y of "yes", this drops "es" and the newline, then any empty lines. It
// therefore returns false only when the input ends.
bool readSaveName(Console& console) {
  int c = nextChar(console);
  for (std::size_t skipped = 0; c != EOF && c != '\n'; ++skipped) {
    c = skipped == maxLineLength ? endInput(console) : nextChar(console);
  }
  if (c == EOF) {
    return false;
  }
  for (std::size_t skipped = 0; peekChar(console) == '\n'; ++skipped) {
    if (skipped == maxLineLength) {
      endInput(console);
      return false;
    }
    nextChar(console);
  }
  return readFileName(console);
}

bool isUsableName(const std::string& name) {
  return name.size() <= maxNameLength && name.find('\0') == std::string::npos;
}

// Not the opposite of isNo: the zero that readAnswer gives at the end of input is neither.
bool isYes(char answer) {
  return answer == 'y' || answer == 'Y';
}

bool isNo(char answer) {
  return answer == 'n' || answer == 'N';
}

}  // namespace quarnel
