// Names as users give them on each system the program runs on: UTF-8 names
// outside any code page, and on Windows the names that mean a device in
// every folder. Run against the Windows program too (scripts/test.sh sets
// QUARNEL_TEST_PROGRAMS and QUARNEL_TEST_PROGRAMS_SYSTEM=windows).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/pack/pack_cli.h"

namespace quarnel::test {
namespace {

const std::string text = "Grüße, мир, 世界 ✓\n";

// Each case is one run in a folder holding before; the whole standard
// output and error, the status and the folder afterwards are stated.
struct NameCase {
  const char* name;
  Files before;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  Files after;  // when empty, the folder must be as it was before
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

// Runs the case in a folder holding its files before, and checks the
// status, both streams and the files left (after, or before if it is empty).
void expectCase(const NameCase& c) {
  TempFolder folder;
  writeFiles(folder.path(), c.before);
  const ProgramRun run = runPack(c.args, folder.path());
  EXPECT_EQ(run.exitStatus, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(snapshot(folder.path()), c.after.empty() ? c.before : c.after);
}

class UnicodeNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(UnicodeNames, GiveTheStatedStatusOutputAndFiles) {
  expectCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    NonAscii, UnicodeNames,
    ::testing::Values(NameCase{"MissingInputNamedAsGiven",
                               {},
                               {"list", "нет файла.dat"},
                               1,
                               "sizes and offsets in bytes; ratio = packed / unpacked\n",
                               "quarnel-pack: нет файла.dat: No such file or directory\n",
                               {}},
                      NameCase{"ExistingOutputRefusedWithoutForce",
                               {{"grüße.txt", text}, {"архив ✓.dat", "old"}},
                               {"create", "архив ✓.dat", "grüße.txt"},
                               1,
                               "",
                               "quarnel-pack: архив ✓.dat: file exists (use -f to overwrite)\n",
                               {}},
                      NameCase{"FolderAsInputSaidToBeOne",
                               {{"папка/", ""}},
                               {"test", "папка"},
                               1,
                               "",
                               "quarnel-pack: папка: Is a directory\n",
                               {}}),
    [](const ::testing::TestParamInfo<NameCase>& row) { return std::string(row.param.name); });

// Made, listed, tested and unpacked again under names outside ASCII.
TEST(NonAsciiNames, RoundTripThroughCreateListTestAndExtract) {
  TempFolder folder;
  writeFiles(folder.path(), {{"grüße 世界.txt", text}});
  const ProgramRun create = runPack({"create", "пакет ✓.dat", "grüße 世界.txt"}, folder.path());
  ASSERT_EQ(create.exitStatus, 0) << create.err;
  EXPECT_EQ(create.out, "");
  EXPECT_EQ(create.err, "");
  const Files made = snapshot(folder.path());
  ASSERT_EQ(made.size(), 2U);  // the input and the new file, no temporary one
  ASSERT_EQ(made.count("пакет ✓.dat"), 1U);

  const ProgramRun list = runPack({"list", "пакет ✓.dat"}, folder.path());
  EXPECT_EQ(list.exitStatus, 0);
  EXPECT_EQ(list.out.substr(0, list.out.find('\n') + 1), "пакет ✓.dat:\n");
  const ProgramRun test = runPack({"test", "-v", "пакет ✓.dat"}, folder.path());
  EXPECT_EQ(test.exitStatus, 0);
  EXPECT_EQ(test.err.find("пакет ✓.dat"), test.err.find("quarnel-pack: ") + 14) << test.err;
  const ProgramRun extract = runPack({"extract", "-c", "пакет ✓.dat"}, folder.path());
  EXPECT_EQ(extract.exitStatus, 0);
  EXPECT_EQ(extract.out, text);
  EXPECT_EQ(snapshot(folder.path()), made);
}

// A device name as OUT is refused, with -f too, and nothing is made: on
// Windows NUL, CON, AUX, COM1 and their kin are devices in every folder,
// whatever their case and extension.
class DeviceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceNames, AreRefusedAsOutputAndNothingIsMade) {
  if (!programsRunOnWindows()) {
    GTEST_SKIP() << "names that are devices in every folder are Windows's";
  }
  ASSERT_TRUE(GetParam().after.empty()) << "nothing is made";
  expectCase(GetParam());
}

const Files oneInput = {{"a.txt", text}};
const char* const refused = ": is a character device, not a regular file; left as it is\n";

INSTANTIATE_TEST_SUITE_P(Windows, DeviceNames,
                         ::testing::Values(NameCase{"CreateOntoNul",
                                                    oneInput,
                                                    {"create", "NUL", "a.txt"},
                                                    1,
                                                    "",
                                                    std::string("quarnel-pack: NUL") + refused,
                                                    {}},
                                           NameCase{"CreateOntoConWithForce",
                                                    oneInput,
                                                    {"create", "-f", "con", "a.txt"},
                                                    1,
                                                    "",
                                                    std::string("quarnel-pack: con") + refused,
                                                    {}},
                                           NameCase{"CreateOntoAuxWithAnExtension",
                                                    oneInput,
                                                    {"create", "Aux.dat", "a.txt"},
                                                    1,
                                                    "",
                                                    std::string("quarnel-pack: Aux.dat") + refused,
                                                    {}},
                                           NameCase{"CreateOntoComInAFolder",
                                                    {{"a.txt", text}, {"sub/", ""}},
                                                    {"create", "sub/com1", "a.txt"},
                                                    1,
                                                    "",
                                                    std::string("quarnel-pack: sub/com1") + refused,
                                                    {}}),
                         [](const ::testing::TestParamInfo<NameCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace quarnel::test
