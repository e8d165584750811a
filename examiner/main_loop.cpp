#include "examiner/main_loop.h"

#include <cstdint>
#include <memory>
#include <new>

#include "examiner/console.h"
#include "examiner/save_dialogue.h"
#include "platform/descriptor_io.h"
#include "platform/file_ptr.h"
#include "quarnel/decode.h"
#include "quarnel/section_check.h"
#include "quarnel/section_header.h"

namespace quarnel {
namespace {

using platform::FilePtr;
using Buffer = std::unique_ptr<std::uint8_t[]>;

// Everything that lives longer than one section.
struct Examination {
  Console console;
  const ExaminerIo& io;
  FilePtr input;
  std::int64_t remainingBytes = 0;  // may go below 0 when the file is overrun
  std::int64_t headerNumber = 1;
};

// The header is read from the file as one raw block of its ten bytes.
constexpr bool headerBlockIsPacked() {
  return sizeof(HeaderBytes) == sectionHeaderSize;
}

void printBanner(Console& console) {
  std::fputs(
      "--------------------------------\n"
      "This is quarnel version 1.0\n"
      "It walks a file of compressed sections, one section at a time,\n"
      "shows each section's header, decodes its data and checks its checksum,\n"
      "and can save the decoded bytes of any section to a file you name.\n"
      "Answer each question with y or n and press Enter.\n"
      "--------------------------------\n\n",
      console.out);
}

// Opens the named file and measures it; false when either fails.
bool openExamined(Examination& exam) {
  const std::string& name = exam.console.inputLine;
  if (!isUsableName(name)) {
    return false;
  }
  exam.input.reset(exam.io.openInput(name));
  std::FILE* file = exam.input.get();
  const std::int64_t size = file == nullptr ? -1 : platform::measureBySeeking(file);
  if (size < 0) {
    return false;
  }
  exam.remainingBytes = size;
  return true;
}

// A request for zero bytes counts as failed. The buffer starts zeroed, so
// bytes a short read does not deliver read as 0.
Buffer obtainBuffer(std::uint32_t size) {
  if (size == 0) {
    return nullptr;
  }
  return Buffer(new (std::nothrow) std::uint8_t[size]());
}

// Passes over data that is not decoded, leaving the file at the next header.
void skipBytes(std::FILE* file, std::uint32_t count) {
  if (std::fseek(file, static_cast<long>(count), SEEK_CUR) == 0) {
    return;
  }
  std::uint8_t scratch[4096];
  while (count > 0) {
    const std::size_t chunk = count < sizeof scratch ? count : sizeof scratch;
    if (std::fread(scratch, 1, chunk, file) != chunk) {
      return;
    }
    count -= static_cast<std::uint32_t>(chunk);
  }
}

void printHeaderReport(Examination& exam, const SectionHeader& header) {
  std::FILE* out = exam.console.out;
  std::fprintf(out, "header %lld:\n", static_cast<long long>(exam.headerNumber));
  std::fprintf(out, "\tCH = %d\n", header.ch);
  std::fprintf(out, "\tchecksum = 0x%02x\n", header.checksum);
  std::fprintf(out, "\tsize of decompressed data = %u bytes\n", unsigned{header.decompressedSize});
  std::fprintf(out, "\tsize of compressed data (includes header) = %u bytes\n",
               unsigned{header.compressedSize});
  ++exam.headerNumber;
}

// Reads, decodes, verifies and offers one section's data. Both buffers are
// released on return, before the next question.
void examineSectionData(Examination& exam, const SectionHeader& header) {
  std::FILE* out = exam.console.out;
  const std::uint32_t length = dataLength(header);
  const std::uint32_t size = header.decompressedSize;
  const Buffer data = obtainBuffer(length);
  const Buffer output = obtainBuffer(size);
  if (data == nullptr || output == nullptr) {
    std::fputs("not enough memory to extract data!\n", out);
    skipBytes(exam.input.get(), length);
    exam.remainingBytes -= length;
    return;
  }
  // Like the header, the data is taken as one block, however much of it the
  // file delivers; what it does not deliver stays 0.
  const std::size_t delivered = std::fread(data.get(), 1, length, exam.input.get());
  exam.remainingBytes -= length;

  // The library's verdict, of which the examiner tells the fault and the
  // checksum each on its own line: a damaged stream may miss its checksum too.
  const SectionVerdict verdict =
      checkSection(header, {data.get(), length}, length - static_cast<std::uint32_t>(delivered),
                   {output.get(), size});
  if (verdict.fault != DecodeFault::none) {
    std::fputs("warning: compressed data is damaged, decoding stopped early\n", out);
  }
  if (verdict.computedChecksum != header.checksum) {
    std::fprintf(out,
                 "warning: computed checksum of 0x%02x does not match the checksum stored in "
                 "header\n",
                 unsigned{verdict.computedChecksum});
  }
  offerSave(exam.console, exam.io, exam.input.get(), output.get(), size);
}

void walkSections(Examination& exam) {
  char answer = '\0';
  do {
    // A short read leaves the missing header bytes 0.
    HeaderBytes raw{};
    [[maybe_unused]] const std::size_t delivered =
        std::fread(raw.data(), 1, raw.size(), exam.input.get());
    exam.remainingBytes -= static_cast<std::int64_t>(raw.size());
    const SectionHeader header = headerFromBytes(raw);
    printHeaderReport(exam, header);
    examineSectionData(exam, header);
    prompt(exam.console, "\nContinue to next header (y/n)? ");
    answer = readAnswer(exam.console);
  } while (!isNo(answer) && exam.remainingBytes > 0);
}

void printClosingVerdict(Examination& exam) {
  if (exam.remainingBytes == 0) {
    std::fputs("End of file reached.  ", exam.console.out);
  } else if (exam.remainingBytes < 0) {
    std::fputs(
        "warning: we've read past end of file, last decompressed section might be corrupted\n",
        exam.console.out);
  }
}

}  // namespace

int runExaminer(int argumentCount, char** arguments, const ExaminerIo& io) {
  Examination exam{{io.consoleIn, io.consoleOut, {}}, io, nullptr};
  if (!headerBlockIsPacked()) {
    std::fputs("ERROR: please recompile program to use no padding between struct members\n",
               io.consoleOut);
    std::fflush(io.consoleOut);
    return 1;
  }
  printBanner(exam.console);
  if (argumentCount > 1) {
    exam.console.inputLine = arguments[1];
  } else {
    prompt(exam.console, "Enter filename of .dat file to examine (please include the \".dat\"): ");
    readFileName(exam.console);
  }
  if (!openExamined(exam)) {
    printWithName(exam.console, "file ", exam.console.inputLine,
                  " cannot be opened, aborting...\n");
    return 1;
  }
  walkSections(exam);
  printClosingVerdict(exam);
  std::fputs("Goodbye!\n", io.consoleOut);
  std::fflush(io.consoleOut);
  exam.input.reset();
  return 0;
}

}  // namespace quarnel
