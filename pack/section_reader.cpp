// Reading sections one at a time with plain block reads.
#include "pack/section_reader.h"

#include <cerrno>

namespace quarnel::pack {
namespace {

// Reads up to size bytes, retrying short reads until the end of the file.
// Returns the count read; sets error on a read failure.
std::size_t readBlock(std::FILE* file, std::uint8_t* into, std::size_t size, int& error) {
  std::size_t got = 0;
  while (got < size) {
    // Cleared so that a value left by an earlier call is not taken for the cause of this read's
    // failure.
    errno = 0;
    const std::size_t n = std::fread(into + got, 1, size - got, file);
    got += n;
    // A short but nonzero read goes round again; only 0 means the end or an error.
    if (n == 0) {
      if (std::ferror(file)) {
        error = errno != 0 ? errno : EIO;
      }
      break;
    }
  }
  return got;
}

}  // namespace

SectionReader startReading(std::FILE* file) {
  SectionReader reader;
  reader.file = file;
  return reader;
}

ReadStep readNextSection(SectionReader& reader, SectionRecord& record) {
  // Both stops are sticky: once an error or trailing bytes are recorded, further calls give the
  // same answer without touching the file.
  if (reader.error != 0) {
    return ReadStep::failed;
  }
  if (reader.trailingBytes != 0) {
    return ReadStep::trailing;
  }
  HeaderBytes raw{};
  const std::size_t headerBytes = readBlock(reader.file, raw.data(), raw.size(), reader.error);
  if (reader.error != 0) {
    return ReadStep::failed;
  }
  if (headerBytes == 0) {
    return ReadStep::end;
  }
  if (headerBytes < raw.size()) {
    reader.trailingBytes = static_cast<std::uint32_t>(headerBytes);
    reader.trailing = raw;
    reader.offset += headerBytes;
    return ReadStep::trailing;
  }
  record.number = reader.sectionsRead + 1;
  record.offset = reader.offset;
  record.header = headerFromBytes(raw);

  const std::uint32_t length = dataLength(record.header);
  // The record may be reused, so old bytes are overwritten; whatever a short read does not reach
  // stays 0.
  record.data.assign(length, 0);
  const std::size_t dataBytes = readBlock(reader.file, record.data.data(), length, reader.error);
  if (reader.error != 0) {
    return ReadStep::failed;
  }
  // With a length of 100 and 60 bytes read this is 40. The section is still handed on and counted,
  // and offset moves by the bytes really read.
  record.missingBytes = length - static_cast<std::uint32_t>(dataBytes);
  reader.offset += raw.size() + dataBytes;
  reader.sectionsRead += 1;
  return ReadStep::section;
}

WalkEnd walkEnd(const SectionReader& reader) {
  if (reader.error != 0) {
    return WalkEnd::readFailed;
  }
  if (reader.trailingBytes != 0) {
    return WalkEnd::trailingBytes;
  }
  return reader.sectionsRead == 0 ? WalkEnd::noSections : WalkEnd::sound;
}

}  // namespace quarnel::pack
