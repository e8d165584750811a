// The examiner: walks a file section by section, reporting each header,
// decoding and verifying each section, offering to save it, and asking
// whether to go on.
#pragma once

#include "examiner/examiner_io.h"

namespace quarnel {

// Runs the whole dialogue. The first argument after the program name, if
// any, names the file; otherwise it is asked for. Returns the exit status:
// 0 after a normal end, 1 when the file cannot be opened.
int runExaminer(int argumentCount, char** arguments, const ExaminerIo& io);

}  // namespace quarnel
