// The walk over a file of sections, one section at a time, the way the
// examiner walks it: a 10-byte header, then dataLength bytes of data, then
// the next header right after. Only one section is ever held in memory, and
// the file is read strictly forward, so a pipe works as well as a file.
//
// Where the examiner would read a short block, the bytes the file did not
// deliver read as 0. One departure: fewer than 10 bytes after the last whole
// section are reported as trailing bytes, not walked as a zero-padded header.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "quarnel/section_header.h"

namespace quarnel::pack {

struct SectionRecord {
  std::uint64_t number = 0;  // 1-based position in the file
  std::uint64_t offset = 0;  // file offset of the header's first byte
  SectionHeader header{};
  std::vector<std::uint8_t> data;  // dataLength bytes, zero past the end of the file
  std::uint32_t missingBytes = 0;  // data bytes the file ended before
  // Left by a reader that reads headers first: the descriptor and position
  // readPendingData reads the data from; -1 once the data is held.
  int pendingFile = -1;
  std::uint64_t pendingAt = 0;
};

enum class ReadStep : std::uint8_t {
  section,   // record holds the next section
  end,       // the file ended right after the last section
  trailing,  // 1 to 9 bytes followed the last section (reader.trailingBytes)
  failed,    // the read failed (reader.error holds errno)
};

struct SectionReader {
  std::FILE* file = nullptr;
  std::uint64_t offset = 0;  // bytes consumed so far
  std::uint64_t sectionsRead = 0;
  std::uint32_t trailingBytes = 0;
  std::array<std::uint8_t, sectionHeaderSize> trailing{};  // the first trailingBytes of it
  int error = 0;
  int headersFirstFile = -1;           // the descriptor, when only headers are read here
  std::uint64_t headersFirstBase = 0;  // its position where the walk began
  bool dataFailed = false;             // a pending data read failed (see consumeInFileOrder)
};

SectionReader startReading(std::FILE* file);

// The same walk for a reader whose sections are checked on other threads:
// from a regular file the walk reads only the headers, with positioned
// reads, and leaves each section's data to readPendingData on the thread
// that checks it, so the walking thread does next to nothing per section.
// Anything else (a pipe, a terminal) is read as by startReading.
SectionReader startReadingHeadersFirst(std::FILE* file);

// Reads the data a headers-first walk left in the record (nothing when
// there is none). False, with error set to errno, when the read failed.
bool readPendingData(SectionRecord& record, int& error);

// Reads the next section into record, reusing its buffer. Once it has
// returned anything but section, it returns the same again.
ReadStep readNextSection(SectionReader& reader, SectionRecord& record);

// What the end of a walk says about the file beyond its sections: the first
// that applies of a failed read, trailing bytes and no sections at all.
// Each is one problem, and makes the exit status 1.
enum class WalkEnd : std::uint8_t { sound, readFailed, trailingBytes, noSections };

WalkEnd walkEnd(const SectionReader& reader);

// The number of sections a walk of the regular file open on fd will find,
// from its headers alone (the data is skipped), read with pread so the
// file's offset stays where it is. Nothing when fd is not a regular file
// (a pipe cannot be read twice) or a read fails.
std::optional<std::uint64_t> countSectionsAhead(int fd);

}  // namespace quarnel::pack
