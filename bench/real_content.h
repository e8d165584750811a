// Benchmark content built at run time from real files on this machine, of
// the kinds a user packs: manual pages (gunzipped), C headers from
// /usr/include, machine code (the .text of the ELF executables in /usr/bin,
// largest first) and licence texts (/usr/share/common-licenses and
// /usr/share/doc/*/copyright). Files are taken in a fixed order (sorted
// paths), so a machine gives the same content on every run; each kind is
// cut into 65535-byte blocks, one section each, none repeated.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that gzip runs
// with this process's environment.
extern char** environ;

namespace quarnel::bench {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t blockBytes = 65535;

// The order matters: bench/decoder_bench.cpp uses the numeric value as an index into a list of
// corpora built in this order, so a change here must be matched there.
enum class ContentKind { manualPages, headers, machineCode, licences };

// The names become part of benchmark names, so changing one renames its results. The final return
// is reached only by a value outside the enumeration.
inline const char* kindName(ContentKind kind) {
  switch (kind) {
    case ContentKind::manualPages:
      return "manpages";
    case ContentKind::headers:
      return "headers";
    case ContentKind::machineCode:
      return "code";
    case ContentKind::licences:
      return "licences";
  }
  return "?";
}

// Regular files (symbolic links skipped, so nothing counts twice) under root
// for which keep(path) holds, sorted.
template <typename Keep>
std::vector<fs::path> filesUnder(const fs::path& root, Keep keep) {
  std::vector<fs::path> files;
  std::error_code error;
  // With an error code, a missing root gives an empty list instead of an exception.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  // increment(error) is used because ++ could throw. An error ends the walk, and the files found
  // so far are kept.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // is_symlink has to be asked separately, because is_regular_file follows a link and would
    // accept one that points to a file.
    if (it->is_symlink(error) || !it->is_regular_file(error) || !keep(it->path())) {
      continue;
    }
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A file that cannot be opened reads as empty, so callers simply append nothing for it.
inline Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Appends what `gzip -dc files...` writes, up to `limit` bytes in all.
inline void appendGunzipped(Bytes& out, const std::vector<fs::path>& files, std::size_t limit) {
  std::vector<std::string> words = {"gzip", "-dc", "--"};
  for (const fs::path& file : files) {
    words.push_back(file.string());
  }
  // These pointers refer into the strings of words, so words must be complete first: growing it
  // later could move the strings and leave the pointers dangling.
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  // If gzip kept its copy of the read end, it would never be told that the reader had gone, and
  // the wait below could hang after an early stop.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Returns an error number, not -1. When it is not zero there is no child, so both the read loop
  // and the wait are skipped.
  const int spawned = posix_spawnp(&pid, "gzip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end before reading, or read would never report end of file.
  close(pipeEnds[1]);
  std::uint8_t chunk[65536];
  for (ssize_t got = 0; spawned == 0 && (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
    // The subtraction is unsigned, so out must not be longer than limit on entry; realContent
    // checks that before each call. With a limit of 1,048,560 and 1,000,000 bytes held, a full
    // chunk of 65,536 is cut to 48,560.
    const std::size_t take = std::min(static_cast<std::size_t>(got), limit - out.size());
    out.insert(out.end(), chunk, chunk + take);
    if (out.size() >= limit) {
      break;
    }
  }
  // Closed before the wait: a gzip still writing after an early stop then fails on the broken pipe
  // and ends, instead of blocking on a full pipe for ever.
  close(pipeEnds[0]);
  if (spawned == 0) {
    int status = 0;
    // Collects the child so that no zombie remains. Its status is not examined, so whatever gzip
    // managed to write is kept.
    waitpid(pid, &status, 0);
  }
}

// memcpy is used because the offset need not be aligned for T. The value stays zero when the data
// ends too early: a four-byte read at 61 in a 64-byte file gives 0.
template <typename T>
T readLittle(const Bytes& b, std::size_t at) {
  T v{};
  if (at + sizeof v <= b.size()) {
    std::memcpy(&v, b.data() + at, sizeof v);
  }
  return v;
}

// The bytes of a 64-bit little-endian ELF file's .text section, or nothing.
inline Bytes textSection(const Bytes& elf) {
  // 64 bytes is the size of the ELF64 header, so the four header reads below lie inside the file.
  // The literal is split because the hex escape would otherwise take in the E; the last two bytes
  // select 64-bit and little-endian.
  if (elf.size() < 64 || std::memcmp(elf.data(),
                                     "\x7f"
                                     "ELF\x02\x01",
                                     6) != 0) {
    return {};
  }
  const auto tableAt = readLittle<std::uint64_t>(elf, 0x28);
  const auto entryBytes = readLittle<std::uint16_t>(elf, 0x3A);
  const auto entries = readLittle<std::uint16_t>(elf, 0x3C);
  const auto namesIndex = readLittle<std::uint16_t>(elf, 0x3E);
  // File offset of section header i: with the table at 1000 and 64-byte entries, entry 3 starts at
  // 1192.
  auto entry = [&](std::size_t i) { return tableAt + i * entryBytes; };
  const auto namesAt = readLittle<std::uint64_t>(elf, entry(namesIndex) + 24);
  for (std::size_t i = 0; i < entries; ++i) {
    // The first field of a section header is an offset into the name table, not the name itself.
    const auto nameAt = namesAt + readLittle<std::uint32_t>(elf, entry(i));
    const auto offset = readLittle<std::uint64_t>(elf, entry(i) + 24);
    const auto size = readLittle<std::uint64_t>(elf, entry(i) + 32);
    // Comparing six bytes includes the terminating zero, so a name such as .text.hot does not
    // match. The size is compared with what remains after offset because offset + size could
    // overflow.
    if (nameAt + 6 <= elf.size() && std::memcmp(elf.data() + nameAt, ".text", 6) == 0 &&
        offset <= elf.size() && size <= elf.size() - offset) {
      return Bytes(elf.begin() + static_cast<std::ptrdiff_t>(offset),
                   elf.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
  }
  return {};
}

// The strict comparison rejects a file whose whole name is the suffix, such as one called just
// ".h".
inline bool hasSuffix(const fs::path& path, const std::string& suffix) {
  const std::string name = path.filename().string();
  return name.size() > suffix.size() && name.ends_with(suffix);
}

// Up to `bytes` bytes of one kind of content; less when the machine has less.
inline Bytes realContent(ContentKind kind, std::size_t bytes) {
  Bytes out;
  // Cuts the last file to the room left. It needs out.size() <= bytes, or the unsigned difference
  // would wrap, so callers test for a full buffer first.
  auto appendWhole = [&](const fs::path& file) {
    const Bytes b = readFile(file);
    out.insert(out.end(), b.begin(),
               b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), bytes - out.size())));
  };
  switch (kind) {
    case ContentKind::manualPages: {
      const auto pages = filesUnder("/usr/share/man", [](const fs::path& p) {
        return hasSuffix(p, ".gz") && p.parent_path().filename().string().starts_with("man");
      });
      // Batches of 256 keep each gzip command line short and let the loop stop once enough is
      // unpacked. 600 pages would go as 256, 256 and 88.
      for (std::size_t i = 0; i < pages.size() && out.size() < bytes; i += 256) {
        const auto end =
            pages.begin() + static_cast<std::ptrdiff_t>(std::min(i + 256, pages.size()));
        appendGunzipped(out, {pages.begin() + static_cast<std::ptrdiff_t>(i), end}, bytes);
      }
      break;
    }
    case ContentKind::headers:
      for (const fs::path& file :
           filesUnder("/usr/include", [](const fs::path& p) { return hasSuffix(p, ".h"); })) {
        if (out.size() >= bytes) {
          break;
        }
        appendWhole(file);
      }
      break;
    case ContentKind::machineCode: {
      // Every file is accepted here because textSection returns nothing for scripts and other
      // files that are not 64-bit little-endian ELF.
      auto programs = filesUnder("/usr/bin", [](const fs::path&) { return true; });
      std::error_code error;
      // The sort is stable, so files of equal size keep their path order and the content stays the
      // same from run to run.
      std::stable_sort(programs.begin(), programs.end(), [&](const fs::path& a, const fs::path& b) {
        return fs::file_size(a, error) > fs::file_size(b, error);
      });
      for (const fs::path& file : programs) {
        if (out.size() >= bytes) {
          break;
        }
        const Bytes text = textSection(readFile(file));
        out.insert(
            out.end(), text.begin(),
            text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), bytes - out.size())));
      }
      break;
    }
    case ContentKind::licences: {
      auto files = filesUnder("/usr/share/common-licenses", [](const fs::path&) { return true; });
      std::error_code error;
      for (const auto& package : fs::directory_iterator("/usr/share/doc", error)) {
        const fs::path copyright = package.path() / "copyright";
        if (!package.is_symlink(error) && fs::is_regular_file(copyright, error)) {
          files.push_back(copyright);
        }
      }
      // directory_iterator has no defined order, so the joined list is sorted again before the
      // limit decides which files are used.
      std::sort(files.begin() + 0, files.end());
      for (const fs::path& file : files) {
        if (out.size() >= bytes) {
          break;
        }
        appendWhole(file);
      }
      break;
    }
  }
  return out;
}

// Whole blocks of blockBytes; a shorter rest is dropped.
inline std::vector<Bytes> blocksOf(const Bytes& content) {
  std::vector<Bytes> blocks;
  // 150,000 bytes give blocks at 0 and 65,535, and the last 18,930 bytes are dropped. Content
  // shorter than one block gives an empty list.
  for (std::size_t at = 0; at + blockBytes <= content.size(); at += blockBytes) {
    blocks.emplace_back(content.begin() + static_cast<std::ptrdiff_t>(at),
                        content.begin() + static_cast<std::ptrdiff_t>(at + blockBytes));
  }
  return blocks;
}

}  // namespace quarnel::bench
