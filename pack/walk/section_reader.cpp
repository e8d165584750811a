// Reading sections one at a time with plain block reads, or headers first
// with positioned reads.
#include "pack/walk/section_reader.h"

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/descriptor_io.h"
#include "platform/file_status.h"
#include "platform/positioned_read.h"

namespace quarnel::pack {
namespace {

// Reads up to size bytes, retrying short reads until the end of the file.
// Returns the count read; sets error on a read failure.
std::size_t readBlock(std::FILE* file, std::uint8_t* into, std::size_t size, int& error) {
  std::size_t got = 0;
  while (got < size) {
    errno = 0;
    const std::size_t n = std::fread(into + got, 1, size - got, file);
    got += n;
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

SectionReader startReadingHeadersFirst(std::FILE* file) {
  SectionReader reader = startReading(file);
  const int descriptor = fileno(file);
  platform::FileStatus status;
  const std::int64_t start = descriptor < 0 ? -1 : platform::positionOf(descriptor);
  if (start >= 0 && platform::statusOfDescriptor(descriptor, status) &&
      status.kind == platform::FileKind::regular) {
    reader.headersFirstFile = descriptor;
    reader.headersFirstBase = static_cast<std::uint64_t>(start);
  }
  return reader;
}

bool readPendingData(SectionRecord& record, int& error) {
  if (record.pendingFile < 0) {
    return true;
  }
  const std::uint32_t length = dataLength(record.header);
  record.data.resize(length);
  int failure = 0;
  const std::size_t got = platform::readFullyAt(record.pendingFile, record.data.data(), length,
                                                record.pendingAt, failure);
  if (failure != 0) {
    error = failure;
    return false;
  }
  std::fill(record.data.begin() + static_cast<std::ptrdiff_t>(got), record.data.end(), 0);
  record.missingBytes = length - static_cast<std::uint32_t>(got);
  record.pendingFile = -1;
  return true;
}

SectionReader startReading(std::FILE* file) {
  SectionReader reader;
  reader.file = file;
  return reader;
}

ReadStep readNextSection(SectionReader& reader, SectionRecord& record) {
  if (reader.error != 0) {
    return ReadStep::failed;
  }
  if (reader.trailingBytes != 0) {
    return ReadStep::trailing;
  }
  HeaderBytes raw{};
  const bool headersFirst = reader.headersFirstFile >= 0;
  const std::uint64_t at = reader.headersFirstBase + reader.offset;
  const std::size_t headerBytes =
      headersFirst
          ? platform::readFullyAt(reader.headersFirstFile, raw.data(), raw.size(), at, reader.error)
          : readBlock(reader.file, raw.data(), raw.size(), reader.error);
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
  if (headersFirst) {
    // Whether the file holds all the data shows when it is read; a short
    // last section ends the walk at the next header all the same.
    record.pendingFile = reader.headersFirstFile;
    record.pendingAt = at + raw.size();
    record.missingBytes = 0;
    reader.offset += raw.size() + length;
    reader.sectionsRead += 1;
    return ReadStep::section;
  }
  record.pendingFile = -1;
  record.data.assign(length, 0);
  const std::size_t dataBytes = readBlock(reader.file, record.data.data(), length, reader.error);
  if (reader.error != 0) {
    return ReadStep::failed;
  }
  record.missingBytes = length - static_cast<std::uint32_t>(dataBytes);
  reader.offset += raw.size() + dataBytes;
  reader.sectionsRead += 1;
  return ReadStep::section;
}

std::optional<std::uint64_t> countSectionsAhead(int fd) {
  platform::FileStatus info;
  if (!platform::statusOfDescriptor(fd, info) || info.kind != platform::FileKind::regular) {
    return std::nullopt;
  }
  const std::uint64_t size = info.size;
  // Headers are read a block at a time, so that a file of many small
  // sections costs few reads.
  std::vector<std::uint8_t> block(64 * 1024);
  std::uint64_t blockStart = 0;
  std::size_t blockLength = 0;
  std::uint64_t count = 0;
  for (std::uint64_t at = 0; size - at >= sectionHeaderSize;) {
    if (at < blockStart || at + sectionHeaderSize > blockStart + blockLength) {
      const std::int64_t got = platform::readAt(fd, block.data(), block.size(), at);
      if (got < static_cast<std::int64_t>(sectionHeaderSize)) {
        return std::nullopt;  // a failed read, or the file shrank
      }
      blockStart = at;
      blockLength = static_cast<std::size_t>(got);
    }
    HeaderBytes raw{};
    std::memcpy(raw.data(), block.data() + (at - blockStart), raw.size());
    at += sectionHeaderSize + dataLength(headerFromBytes(raw));
    ++count;
    if (at >= size) {
      break;  // the last section, whole or cut short
    }
  }
  return count;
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
