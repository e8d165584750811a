// Names holding a NUL byte, which the system would cut short there: every
// call that hands a name to the system refuses them rather than use the
// shorter name in their place.
#include "pack/io/file_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pack/io/output_file.h"
#include "tests/support/run_program.h"

namespace quarnel::pack {
namespace {

namespace fs = std::filesystem;

const std::string invalid = systemError(EINVAL);

class NulNames : public testing::Test {
 protected:
  void SetUp() override {
    // The names the calls would use if they stopped at the NUL all exist.
    std::ofstream(folder / "secret") << "private\n";
    fs::create_directory(folder / "dir");
  }
  std::string at(const std::string& name) const { return (folder.path() / "").string() + name; }
  test::TempFolder folder;
};

TEST_F(NulNames, AreNotOpenedForReading) {
  std::string error;
  EXPECT_EQ(openForReading(at(std::string("secret\0.txt", 11)), error), nullptr);
  EXPECT_EQ(error, invalid);
  EXPECT_NE(openForReading(at("secret"), error), nullptr);
}

TEST_F(NulNames, AreNoOutputName) {
  const std::string name = at(std::string("secret\0.txt", 11));
  EXPECT_EQ(outputProblem(name, true), invalid);
  EXPECT_EQ(outputProblem(at(std::string("new\0", 4)), false), invalid);
  OutputFile out;
  std::string error;
  EXPECT_FALSE(startOutput(at(std::string("dir\0/x", 6)), out, error));
  EXPECT_EQ(error, invalid);
  EXPECT_EQ(test::readWholeFile(folder / "secret"), "private\n");
}

TEST_F(NulNames, MakeNoFolders) {
  std::string error;
  EXPECT_FALSE(makeDirectories(at(std::string("made\0/deeper", 12)), error));
  EXPECT_EQ(error, invalid);
  EXPECT_FALSE(fs::exists(folder / "made"));
  EXPECT_TRUE(makeDirectories(at("made/deeper"), error)) << error;
}

}  // namespace
}  // namespace quarnel::pack
