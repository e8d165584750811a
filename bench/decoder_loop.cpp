// Prints the machine class scripts/bench.sh measures on: the processor's
// model, the features the fast decoder's loops depend on, the loop it runs
// here and the width the batch decoder interleaves.
#include <cstdio>

#include "bench/machine_class.h"

int main() {
  using namespace quarnel::bench;
  std::printf("processor:          %s\n", processorModel().c_str());
  std::printf("features:           %s\n", processorFeatures().c_str());
  std::printf("fast decoder loop:  %s\n", fastLoopName().c_str());
  std::printf("batch interleave:   %d\n", quarnel::bestInterleave());
  return 0;
}
