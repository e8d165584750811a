// The offer to save a decoded section, and the writing of it under a name
// the user types.
#pragma once

#include <cstdint>
#include <cstdio>

#include "examiner/console.h"
#include "examiner/examiner_io.h"

namespace quarnel {

// Asks whether to save the section and, on yes, runs saveDecompressed.
void offerSave(Console& console, const ExaminerIo& io, std::FILE* examined,
               const std::uint8_t* data, std::uint32_t size);

// Asks for a name and writes the size bytes of data there, offering another
// try when the file cannot be opened. The file being examined is never
// written. The outcome is told on the console.
void saveDecompressed(Console& console, const ExaminerIo& io, std::FILE* examined,
                      const std::uint8_t* data, std::uint32_t size);

}  // namespace quarnel
