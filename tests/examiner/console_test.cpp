// The console reads, one script at a time: what each read returns, what it
// leaves pending for the next one.
#include "examiner/console.h"
#include "platform/file_names.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace quarnel {
namespace {

// The three reads differ in what they skip first: a file name takes the line as it stands, an
// answer skips white space, and a save name drops the rest of the current line and then any blank
// lines.
enum class Read { fileName, answer, saveName };

struct Step {
  Read read;
  std::string expected;  // the name or one-letter answer; "" for nothing stored
};

// The steps run in order on one script, so each expected value also shows what the step before it
// left unread. A case need not read its script to the end.
struct ConsoleCase {
  const char* name;
  std::string script;
  std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const ConsoleCase& c, std::ostream* os) {
  *os << c.name;
}

// GoogleTest needs these names unique within the suite and made of letters, digits and
// underscores, which holds for new rows too.
std::string caseName(const testing::TestParamInfo<ConsoleCase>& param) {
  return param.param.name;
}

class ConsoleReads : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleReads, ReturnWhatWasTypedAndLeaveTheRestPending) {
  const ConsoleCase& c = GetParam();
  std::FILE* in = platform::openScratchFile();
  std::FILE* out = platform::openScratchFile();
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  // Written by size, not as a C string, because one script consists of NUL bytes.
  std::fwrite(c.script.data(), 1, c.script.size(), in);
  // Goes back to the start of the script; C also requires a repositioning or flush between writing
  // to a stream and reading from it.
  std::rewind(in);
  // One console serves all the steps, so input that was ended by an overlong line stays ended for
  // the later reads. Nothing checks what is written to out.
  Console console{in, out, {}};
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    std::string got;
    switch (step.read) {
      case Read::fileName:
        // inputLine is looked at only when the read reports success, so a name kept from an
        // earlier step cannot pass for a new one.
        got = readFileName(console) ? console.inputLine : "";
        break;
      case Read::saveName:
        got = readSaveName(console) ? console.inputLine : "";
        break;
      case Read::answer: {
        const char answer = readAnswer(console);
        // readAnswer returns '\0' when no answer is left, which the table writes as an empty
        // string.
        got = answer == '\0' ? "" : std::string(1, answer);
        break;
      }
    }
    // EXPECT, not ASSERT, so that the later steps still run and both files are closed below.
    EXPECT_EQ(got, step.expected) << "step " << i;
  }
  std::fclose(in);
  std::fclose(out);
}

// The cases on the bound come in pairs around maxLineLength. At exactly that many bytes the line,
// white space or carriage returns are read through and the next read works. With one more the
// input ends: a name is kept cut to maxLineLength bytes plus "...", and later reads return nothing
// although the script goes on. The bound applies separately to each stretch skipped, so in
// LongAnswerLineDiscardedBeforeTheName the 'y' is already consumed and the maxLineLength letters
// after it just fit.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleReads,
    testing::Values(
        ConsoleCase{"FileNameKeepsSpacesAndStopsAtTheBreak",
                    "  my file.dat \nn\n",
                    {{Read::fileName, "  my file.dat "}, {Read::answer, "n"}}},
        ConsoleCase{"FileNameOnAnEmptyLineStoresNothing", "\nx\n", {{Read::fileName, ""}}},
        ConsoleCase{"FileNameAtTheEndOfInput", "", {{Read::fileName, ""}}},
        ConsoleCase{"FileNameIsNotCut",
                    std::string(300, 'q') + "\n",
                    {{Read::fileName, std::string(300, 'q')}}},
        ConsoleCase{
            "AnswerSkipsWhiteSpaceAndLeavesTheRest",
            " \t\n\v\f yes\n",
            {{Read::answer, "y"}, {Read::answer, "e"}, {Read::answer, "s"}, {Read::answer, ""}}},
        ConsoleCase{"CarriageReturnsAreDropped",
                    "\r\ry\r\nna\rme\r\n",
                    {{Read::answer, "y"}, {Read::saveName, "name"}}},
        ConsoleCase{"SaveNameDiscardsTheRestOfTheAnswerLine",
                    "yes please\nout.bin\n",
                    {{Read::answer, "y"}, {Read::saveName, "out.bin"}}},
        ConsoleCase{"SaveNameSwallowsBlankLines",
                    "y\n\n\n\nout.bin\nn\n",
                    {{Read::answer, "y"}, {Read::saveName, "out.bin"}, {Read::answer, "n"}}},
        ConsoleCase{
            "SaveNameAtTheEndOfTheAnswerLine", "y", {{Read::answer, "y"}, {Read::saveName, ""}}},
        ConsoleCase{
            "SaveNameAfterOnlyBlankLines", "y\n\n\n", {{Read::answer, "y"}, {Read::saveName, ""}}},
        ConsoleCase{"SaveNameWithoutAFinalBreak",
                    "y\nlast",
                    {{Read::answer, "y"}, {Read::saveName, "last"}, {Read::answer, ""}}},
        // A line of maxLineLength bytes is still read through and kept whole.
        ConsoleCase{"LongestLineReadThrough",
                    std::string(maxLineLength, 'q') + "\nn\n",
                    {{Read::fileName, std::string(maxLineLength, 'q')}, {Read::answer, "n"}}},
        // One byte more: kept cut and marked, and nothing after it is read.
        ConsoleCase{"LongerLineEndsTheInput",
                    std::string(maxLineLength + 1, 'q') + "\nn\n",
                    {{Read::fileName, std::string(maxLineLength, 'q') + "..."},
                     {Read::answer, ""},
                     {Read::fileName, ""}}},
        ConsoleCase{"LongerSaveNameEndsTheInput",
                    std::string("y\n").append(maxLineLength + 1, 'q') + "\ny\nok\n",
                    {{Read::answer, "y"},
                     {Read::saveName, std::string(maxLineLength, 'q') + "..."},
                     {Read::answer, ""},
                     {Read::saveName, ""}}},
        ConsoleCase{
            "NulBytesCountTowardsTheBound",
            std::string(maxLineLength + 10, '\0'),
            {{Read::fileName, std::string(maxLineLength, '\0') + "..."}, {Read::answer, ""}}},
        // The rest of an answer line is read through up to the same bound.
        ConsoleCase{"LongAnswerLineDiscardedBeforeTheName",
                    std::string("y").append(maxLineLength, 'e') + "\nout.bin\n",
                    {{Read::answer, "y"}, {Read::saveName, "out.bin"}}},
        ConsoleCase{"AnswerAfterTheMostWhiteSpace",
                    std::string(maxLineLength, '\n') + "y\n",
                    {{Read::answer, "y"}}},
        ConsoleCase{"EndlessWhiteSpaceEndsTheInput",
                    std::string(maxLineLength + 1, ' ') + "y\n",
                    {{Read::answer, ""}, {Read::answer, ""}}},
        ConsoleCase{"AnswerAfterTheMostCarriageReturns",
                    std::string(maxLineLength, '\r') + "y\n",
                    {{Read::answer, "y"}}},
        ConsoleCase{"EndlessCarriageReturnsEndTheInput",
                    std::string(maxLineLength + 1, '\r') + "y\n",
                    {{Read::answer, ""}, {Read::answer, ""}}},
        ConsoleCase{"EndlessBlankLinesBeforeASaveNameEndTheInput",
                    std::string("y\n").append(maxLineLength + 1, '\n') + "out.bin\n",
                    {{Read::answer, "y"}, {Read::saveName, ""}, {Read::answer, ""}}},
        ConsoleCase{"EndlessAnswerLineEndsTheInput",
                    std::string("y").append(maxLineLength + 1, 'e') + "\nout.bin\nn\n",
                    {{Read::answer, "y"}, {Read::saveName, ""}, {Read::answer, ""}}}),
    caseName);

TEST(ConsoleAnswers, MatchExactLettersOnly) {
  EXPECT_TRUE(isYes('y'));
  EXPECT_TRUE(isYes('Y'));
  EXPECT_FALSE(isYes('n'));
  // '\0' is what readAnswer gives at the end of input. It is neither yes nor no, so a caller must
  // treat it as a third outcome.
  EXPECT_FALSE(isYes('\0'));
  EXPECT_TRUE(isNo('n'));
  EXPECT_TRUE(isNo('N'));
  // isNo is not the opposite of isYes: other letters match neither.
  EXPECT_FALSE(isNo('o'));
  EXPECT_FALSE(isNo('\0'));
}

TEST(ConsoleNames, AreRefusedWhenTheyWouldOpenAnotherFile) {
  // 255 bytes is the longest name accepted; the next line tries one more.
  EXPECT_TRUE(isUsableName(std::string(255, 'a')));
  EXPECT_FALSE(isUsableName(std::string(256, 'a')));
  // The s suffix keeps all 8 characters. A plain literal would stop at the NUL and test the name
  // "out", which is also the file that a C open call would take this name to mean.
  EXPECT_FALSE(isUsableName("out\0.bin"s));
}

}  // namespace
}  // namespace quarnel
