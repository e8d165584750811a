// A FILE that is closed when its owner goes.
#pragma once

#include <cstdio>
#include <memory>

namespace quarnel::platform {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace quarnel::platform
