// The one way a fuzz target reports a broken property: it names the property
// and where it was checked, then aborts, which libFuzzer and the corpus
// replay both count as a finding. Active in every build, NDEBUG or not.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)
