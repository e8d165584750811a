// The words that end a run an exception ended: running out of memory, or
// asking for more than any allocation can give, reads "out of memory"; a
// system error reads as the system words it; anything else says what it is.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "pack/text/messages.h"

namespace quarnel::pack {
namespace {

struct FailureText {
  const char* name;
  std::function<void()> raise;
  std::string expected;
};

TEST(DescribeFailure, NamesEachKindOfException) {
  const std::vector<FailureText> cases = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "out of memory"},
      {"bad_array_new_length", [] { throw std::bad_array_new_length(); }, "out of memory"},
      {"vector past max_size",
       [] {
         std::vector<int> v;
         v.reserve(v.max_size() + 1);
       },
       "out of memory"},
      {"system_error", [] { throw std::system_error(EAGAIN, std::generic_category()); },
       "Resource temporarily unavailable"},
      // On Windows the system category holds Windows error codes, not errno
      // values; a thread that cannot start is reported by an errno value.
      {"thread start",
       [] {
#if defined(_WIN32)
         throw std::system_error(ENOMEM, std::generic_category(), "thread");
#else
         throw std::system_error(ENOMEM, std::system_category(), "thread");
#endif
       },
       "Cannot allocate memory"},
      {"runtime_error", [] { throw std::runtime_error("a rule broken"); },
       "unexpected failure: a rule broken"},
      {"out_of_range", [] { throw std::out_of_range("position 5 of 2"); },
       "unexpected failure: position 5 of 2"},
  };
  for (const FailureText& c : cases) {
    std::string said = "(nothing thrown)";
    try {
      c.raise();
    } catch (const std::exception& e) {
      said = describeFailure(e);
    }
    EXPECT_EQ(said, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quarnel::pack
