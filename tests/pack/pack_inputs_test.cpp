// End to end: inputs that are not what they seem. A --files-from name
// holding a NUL byte is no path (the system would end it there and open a
// shorter name), so the list is refused before any input is opened; and an
// empty FILE, refused without --split, adds no section with it, so that
// extract -c of the result still gives every FILE's bytes in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/codec/encoder_samples.h"
#include "tests/pack/pack_cli.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::Files;
using test::readWholeFile;
using test::runPack;
using test::snapshot;
using test::TempFolder;
using test::writeFiles;

std::string quoted(const std::string& word) {
  std::string q = "'";
  for (const char c : word) {
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return q + "'";
}

// Runs script with bash in folder; $Q is quarnel-pack.
test::ProgramRun shell(const std::string& script, const fs::path& folder) {
  return test::runProgram("/bin/bash", {"-c", "Q=" + quoted(QUARNEL_PACK_PATH) + "; " + script},
                          folder);
}

std::string text(std::size_t size, std::uint64_t seed) {
  const test::Bytes bytes = test::pseudoText(size, seed);
  return {bytes.begin(), bytes.end()};
}

std::string noise(std::size_t size, std::uint64_t seed) {
  const test::Bytes bytes = test::randomBytes(size, seed);
  return {bytes.begin(), bytes.end()};
}

// --- A NUL byte in a newline-separated list.

struct NulListCase {
  const char* name;
  std::string list;        // the bytes of the list "names"
  int number;              // of the name the message gives
  bool fromStandardInput;  // the list comes as --files-from -
};

void PrintTo(const NulListCase& c, std::ostream* os) {
  *os << c.name;
}

struct NulCommand {
  const char* name;
  std::vector<std::string> args;  // before --files-from
};

// Every listed name but the one with the NUL exists, and so does each
// name that the NUL would cut it to ("secret"): a run that opened any of
// them would print it (list), report on it (test) or pack it (create).
Files nulGiven(const std::string& list) {
  return {{"secret", test::sampleFile()},
          {"a", test::sampleFile()},
          {"b", test::sampleFile()},
          {"names", list}};
}

const std::vector<NulCommand> nulCommands = {
    {"create", {"create", "out.dat"}},
    {"createForced", {"create", "-f", "secret"}},
    {"createToStandardOutput", {"create", "-f", "-"}},
    {"createSplit", {"create", "--split", "out.dat"}},
    {"list", {"list"}},
    {"listJson", {"list", "--json"}},
    {"test", {"test", "-v"}},
};

class NulInList : public testing::TestWithParam<NulListCase> {};

TEST_P(NulInList, IsRefusedWithTheNamesNumberAndNothingOpenedOrWritten) {
  const NulListCase& c = GetParam();
  for (const NulCommand& command : nulCommands) {
    TempFolder folder;
    const Files given = nulGiven(c.list);
    writeFiles(folder.path(), given);
    test::RunSetup setup;
    std::vector<std::string> args = command.args;
    args.push_back("--files-from");
    if (c.fromStandardInput) {
      args.push_back("-");
      setup.stdinPath = (folder / "names").string();
    } else {
      args.push_back("names");
    }
    const test::ProgramRun run = test::runProgram(QUARNEL_PACK_PATH, args, folder.path(), setup);
    EXPECT_EQ(run.exitStatus, 1) << command.name;
    EXPECT_EQ(run.out, "") << command.name;
    EXPECT_EQ(run.err, std::string("quarnel-pack: ") +
                           (c.fromStandardInput ? "standard input" : "names") + ": name " +
                           std::to_string(c.number) +
                           " holds a NUL byte, which no path can hold (--null reads NUL-ended "
                           "names)\n")
        << command.name;
    // No OUT, no temporary file, and "secret" as it was.
    EXPECT_EQ(snapshot(folder.path()), given) << command.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, NulInList,
    testing::Values(
        NulListCase{"InTheOnlyName", std::string("secret\0.txt\n", 12), 1, false},
        NulListCase{"InTheThirdName", std::string("a\nb\nsecret\0.txt\n", 16), 3, false},
        NulListCase{"StartingAName", std::string("a\n\0secret\n", 10), 2, false},
        NulListCase{"EndingTheLastUnendedName", std::string("a\nsecret\0", 9), 2, false},
        NulListCase{"ManyNulEndedNamesWithoutNull", std::string("a\0b\0secret\0", 11), 1, false},
        NulListCase{"OnStandardInput", std::string("a\nsecret\0.txt\n", 14), 2, true}),
    [](const testing::TestParamInfo<NulListCase>& param) { return std::string(param.param.name); });

// With --null the same bytes are two names: the NUL ends the first.
TEST(NulInList, WithNullSeparatesTheNames) {
  TempFolder folder;
  const Files given = nulGiven(std::string("a\0secret\0", 9));
  writeFiles(folder.path(), given);
  const test::ProgramRun run =
      runPack({"test", "-v", "--null", "--files-from", "names"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "quarnel-pack: a: 2 sections, 98 bytes, OK\n"
            "quarnel-pack: secret: 2 sections, 98 bytes, OK\n");
  const Files missing = nulGiven(std::string("secret\0.txt\n", 12));
  writeFiles(folder.path(), missing);
  const test::ProgramRun created =
      runPack({"create", "out.dat", "--null", "--files-from", "names"}, folder.path());
  EXPECT_EQ(created.exitStatus, 1);
  EXPECT_EQ(created.err, "quarnel-pack: $'.txt\\n': No such file or directory\n");
  EXPECT_EQ(snapshot(folder.path()), missing);
}

// --- Empty FILEs.

struct EmptyRefusal {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

void PrintTo(const EmptyRefusal& c, std::ostream* os) {
  *os << c.name;
}

class EmptyWithoutSplit : public testing::TestWithParam<EmptyRefusal> {};

TEST_P(EmptyWithoutSplit, IsRefusedNamingTheFileAndNothingIsWritten) {
  const EmptyRefusal& c = GetParam();
  TempFolder folder;
  const Files given = {
      {"a", "abc"}, {"e", ""}, {"dir/", ""}, {"dir/empty one", ""}, {"list", "a\ne\n"}};
  writeFiles(folder.path(), given);
  const test::ProgramRun run = runPack(c.args, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(snapshot(folder.path()), given);
}

const std::string emptyRefused = ": empty file; a section holds 1 to 65535 bytes\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, EmptyWithoutSplit,
    testing::Values(
        EmptyRefusal{"Named", {"create", "out.dat", "a", "e"}, "quarnel-pack: e" + emptyRefused},
        EmptyRefusal{
            "EveryOneNamed",
            {"create", "out.dat", "e", "a", "dir/empty one"},
            "quarnel-pack: e" + emptyRefused + "quarnel-pack: dir/empty one" + emptyRefused},
        EmptyRefusal{"Listed",
                     {"create", "out.dat", "--files-from", "list"},
                     "quarnel-pack: e" + emptyRefused},
        EmptyRefusal{
            "OnStandardOutput", {"create", "-", "e", "a"}, "quarnel-pack: e" + emptyRefused}),
    [](const testing::TestParamInfo<EmptyRefusal>& param) {
      return std::string(param.param.name);
    });

struct EmptySplitCase {
  const char* name;
  std::vector<std::string> files;  // the contents of f1, f2, ... in order
};

void PrintTo(const EmptySplitCase& c, std::ostream* os) {
  *os << c.name;
}

class EmptyWithSplit : public testing::TestWithParam<EmptySplitCase> {};

// OUT is exactly what the non-empty FILEs alone make, and extract -c gives
// back every FILE's bytes joined.
TEST_P(EmptyWithSplit, AddsNoSectionAndTheJoinedOutputIsTheInput) {
  const EmptySplitCase& c = GetParam();
  TempFolder folder;
  Files given;
  std::vector<std::string> all = {"create", "--split", "all.dat"};
  std::vector<std::string> nonEmpty = {"create", "--split", "some.dat"};
  std::string joined;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const std::string name = "f" + std::to_string(i + 1);
    given[name] = c.files[i];
    all.push_back(name);
    if (!c.files[i].empty()) {
      nonEmpty.push_back(name);
    }
    joined += c.files[i];
  }
  writeFiles(folder.path(), given);
  const test::ProgramRun created = runPack(all, folder.path());
  EXPECT_EQ(created.exitStatus, 0);
  EXPECT_EQ(created.err, "");
  const std::string packed = readWholeFile(folder / "all.dat");
  if (joined.empty()) {
    EXPECT_EQ(packed, "");
  } else {
    ASSERT_EQ(runPack(nonEmpty, folder.path()).exitStatus, 0);
    EXPECT_EQ(packed, readWholeFile(folder / "some.dat"));
  }
  const test::ProgramRun extracted = runPack({"extract", "-c", "all.dat"}, folder.path());
  EXPECT_EQ(extracted.out, joined);
  // A file without sections is a problem for every reader, also when made so.
  EXPECT_EQ(extracted.exitStatus, joined.empty() ? 1 : 0);
  EXPECT_EQ(extracted.err,
            joined.empty() ? "quarnel-pack: all.dat: no sections (the file is empty)\n" : "");
  // Standard output gets the same bytes.
  all[2] = "-";
  const test::ProgramRun piped = runPack(all, folder.path());
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(piped.out, packed);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, EmptyWithSplit,
    testing::Values(EmptySplitCase{"BetweenOthers", {"", "abc", "", "", "def", ""}},
                    EmptySplitCase{"OnlyOne", {""}}, EmptySplitCase{"AllEmpty", {"", "", ""}},
                    EmptySplitCase{"BesidesSeveralSections",
                                   {text(150000, 1), "", noise(70000, 2), ""}},
                    EmptySplitCase{"AfterOneByte", {"x", ""}}),
    [](const testing::TestParamInfo<EmptySplitCase>& param) {
      return std::string(param.param.name);
    });

TEST(EmptyWithSplit, ToStandardOutputAndFromStandardInput) {
  TempFolder folder;
  writeFiles(folder.path(), {{"a", "abc"}, {"e", ""}});
  const test::ProgramRun run =
      shell("\"$Q\" create --split - e - a e < e > out.dat; echo $?; \"$Q\" extract -c out.dat",
            folder.path());
  EXPECT_EQ(run.out, "0\nabc");
  EXPECT_EQ(run.err, "");
}

TEST(EmptyWithSplit, VerboseSaysNoSectionWasAdded) {
  TempFolder folder;
  writeFiles(folder.path(), {{"a", "Hello, world!\n"}, {"e", ""}});
  const test::ProgramRun run =
      runPack({"create", "-v", "--split", "out.dat", "e", "a", "e"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "quarnel-pack: e: empty, no section added\n"
            "quarnel-pack: a: section 1, 14 bytes packed into 26\n"
            "quarnel-pack: e: empty, no section added\n");
  ASSERT_EQ(runPack({"create", "alone.dat", "a"}, folder.path()).exitStatus, 0);
  EXPECT_EQ(readWholeFile(folder / "out.dat"), readWholeFile(folder / "alone.dat"));
}

// The tree a find walks, empty files and all, packed whole and joined back.
TEST(EmptyWithSplit, PacksAnyTreeFromFind) {
  TempFolder folder;
  writeFiles(folder.path(), {{"t/empty", ""},
                             {"t/sub/a.txt", text(5000, 3)},
                             {"t/sub/none", ""},
                             {"t/big", noise(140000, 4)},
                             {"t/x y\nz", "name with a newline"},
                             {"t/deeper/still/empty", ""}});
  const test::ProgramRun run = shell(
      "find t -type f -print0 | \"$Q\" create --split --null --files-from - all.dat; echo $?; "
      "\"$Q\" extract -c all.dat > joined; echo $?; "
      "find t -type f -print0 | xargs -0 cat > expected; cmp joined expected && echo same",
      folder.path());
  EXPECT_EQ(run.out, "0\n0\nsame\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(folder / "joined").size(), 5000u + 140000u + 19u);
}

}  // namespace
}  // namespace quarnel
