// With the address space held to little more than a fresh process has,
// the calls that need working memory say so with their out-of-memory code
// or status, where a C++ exception would have ended the process. Each call
// runs in a process of its own (memory_limited_calls.cpp); the sanitizers
// reserve far more address space than any such limit, so their build skips
// these.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"

namespace quarnel {
namespace {

class OutOfMemory : public testing::TestWithParam<const char*> {};

TEST_P(OutOfMemory, IsACodeOrStatusNotACrash) {
  if (test::underSanitizer()) {
    GTEST_SKIP() << "the sanitizers' address space is far beyond any limit";
  }
  const test::TempFolder folder;
  const test::ProgramRun run =
      test::runProgram(QUARNEL_MEMORY_LIMITED_CALLS, {GetParam()}, folder.path());
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.out, std::string(GetParam()) + ": out of memory\n");
}

INSTANTIATE_TEST_SUITE_P(Calls, OutOfMemory,
                         testing::Values("compress", "encode_prefix", "encodePayload",
                                         "encodePrefix", "PayloadEncoder"));

TEST(OutOfMemory, AnUnknownCallIsNoneOfThem) {
  const test::TempFolder folder;
  const test::ProgramRun run =
      test::runProgram(QUARNEL_MEMORY_LIMITED_CALLS, {"decompress"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
}  // namespace quarnel
