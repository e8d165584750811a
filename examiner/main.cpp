#include "examiner/main_loop.h"

int main(int argc, char** argv) {
  return quarnel::runExaminer(argc, argv, quarnel::systemIo());
}
