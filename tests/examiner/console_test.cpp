#include "examiner/console.h"
#include <gtest/gtest.h>
TEST(Placeholder, Builds) {}
