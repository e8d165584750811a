// End to end: what create and extract leave at the names they write. Only a
// regular file is ever replaced; every other kind of entry is refused, with
// or without -f, and left as it is. Failures name their real cause, the
// longest legal names work, an input FIFO is waited on, and SIGTERM, SIGINT
// and SIGHUP (and even SIGKILL) leave no short file under a final name and,
// apart from SIGKILL, no temporary file either.
//
// Runs that must be interrupted read an input FIFO that the test holds
// open, so the signal is sent while the program is known to be waiting in
// the middle of its input; no test waits for a time.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pack/walk/section_batch.h"
#include "tests/pack/pack_cli.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::Files;
using test::runPack;
using test::snapshot;
using test::TempFolder;
using test::writeFiles;

const std::string hello = "Hello, world!\n";
const std::string abcXyz =
    "abcabcabcabcabcabcabcabc-xyzabcabcabcabcabcabcabcabc-xyzabcabcabcabcabcabcabcabc-xyz";
const std::string sample = test::sampleFile();

// quarnel-pack started in folder, standard input /dev/null, its output kept
// in a scratch folder until it ends. The clean-up signals start with their
// default action (a test runner may have them ignored), except those in
// ignored.
struct Running {
  pid_t pid = -1;
  TempFolder scratch;
};

struct Ending {
  int signal = 0;       // the signal that ended it, or 0
  int exitStatus = -1;  // when it exited
  std::string out;
  std::string err;
};

void startPack(Running& run, const std::vector<std::string>& args, const fs::path& folder,
               const std::vector<int>& ignored = {}, rlim_t fileSizeLimit = RLIM_INFINITY) {
  const std::string program = QUARNEL_PACK_PATH;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  const std::string out = (run.scratch / "stdout").string();
  const std::string err = (run.scratch / "stderr").string();
  run.pid = ::fork();
  if (run.pid == 0) {
    for (const int s :
         {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ}) {
      ::signal(s, SIG_DFL);
    }
    // Signals whose default action dumps core end the run without leaving
    // a core file in the folder.
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0) {
      ::_exit(127);
    }
    for (const int s : ignored) {
      ::signal(s, SIG_IGN);
    }
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    if (fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      ::_exit(127);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
        ::chdir(folder.c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ASSERT_GT(run.pid, 0);
}

Ending waitFor(Running& run) {
  Ending ending;
  int status = 0;
  if (::waitpid(run.pid, &status, 0) == run.pid) {
    if (WIFSIGNALED(status)) {
      ending.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
      ending.exitStatus = WEXITSTATUS(status);
    }
  }
  ending.out = test::readWholeFile(run.scratch / "stdout");
  ending.err = test::readWholeFile(run.scratch / "stderr");
  return ending;
}

// The writing end of a FIFO that the program under test reads, open once
// the program has opened the FIFO for reading. Under wine the program's
// side opens the FIFO, closes it and opens it again, so a reading end is
// held here as well: a write in that moment would otherwise find no reader
// (SIGPIPE). The program sees the end of its input at close().
class FifoWriter {
 public:
  explicit FifoWriter(const fs::path& fifo) {
    do {
      fd_ = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) {
      heldReader_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    }
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  ~FifoWriter() { close(); }

  bool isOpen() const { return fd_ >= 0 && heldReader_ >= 0; }

  void write(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void close() {
    for (int* fd : {&fd_, &heldReader_}) {
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
    }
  }

 private:
  int fd_ = -1;
  int heldReader_ = -1;
};

// The names in folder that are temporary files of quarnel-pack.
std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".quarnel-", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

Files withoutTemporaries(Files files) {
  std::erase_if(files, [](const auto& f) { return f.first.rfind(".quarnel-", 0) == 0; });
  return files;
}

// ---------------------------------------------------------------------------
// Entries that are not regular files.

enum class Kind { directory, symlinkToFile, danglingSymlink, fifo, socket, device };

struct KindCase {
  const char* name;
  Kind kind;
  const char* message;  // after "quarnel-pack: NAME: "
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

// Makes the entry at path; false when this system does not allow it.
bool makeEntry(const fs::path& path, Kind kind) {
  switch (kind) {
    case Kind::directory:
      return fs::create_directory(path);
    case Kind::symlinkToFile:
      fs::create_symlink("target.txt", path);
      return true;
    case Kind::danglingSymlink:
      fs::create_symlink("nowhere", path);
      return true;
    case Kind::fifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case Kind::socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string name = path.string();
      if (name.size() >= sizeof address.sun_path) {
        return false;
      }
      std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return bound;
    }
    case Kind::device:  // the same device as /dev/null; needs the right to make devices
      return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  }
  return false;
}

class NotARegularFile : public testing::TestWithParam<KindCase> {};

// The entry stands at OUT of create, or at the name of extract's first
// output; every run fails with the same message and leaves the folder as it
// was: the entry, a link's target and every other file untouched, no
// temporary file.
TEST_P(NotARegularFile, IsRefusedWithOrWithoutForceAndLeftAsItIs) {
  const KindCase& c = GetParam();
  const std::vector<std::vector<std::string>> runs = {
      {"create", "entry", "a.txt"},
      {"create", "-f", "entry", "a.txt"},
      {"extract", "-s1", "entry.dat"},
      {"extract", "-f", "-s1", "entry.dat"},
  };
  for (const auto& args : runs) {
    TempFolder folder;
    writeFiles(folder.path(), {{"a.txt", "text"}, {"target.txt", "keep"}, {"entry.dat", sample}});
    const std::string name = args[0] == "create" ? "entry" : "entry-001.bin";
    if (!makeEntry(folder / name, c.kind)) {
      GTEST_SKIP() << "cannot make " << c.name << " here: " << std::strerror(errno);
    }
    const Files before = snapshot(folder.path());
    const test::ProgramRun run = runPack(args, folder.path());
    EXPECT_EQ(run.exitStatus, 1) << args[0] << " " << args[1];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quarnel-pack: " + name + ": " + c.message + "\n") << args[1];
    EXPECT_EQ(snapshot(folder.path()), before) << args[0] << " " << args[1];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    testing::Values(
        KindCase{"Directory", Kind::directory, "is a directory, not a regular file; left as it is"},
        KindCase{"SymbolicLinkToAFile", Kind::symlinkToFile,
                 "is a symbolic link, not a regular file; left as it is"},
        KindCase{"DanglingSymbolicLink", Kind::danglingSymlink,
                 "is a symbolic link, not a regular file; left as it is"},
        KindCase{"Fifo", Kind::fifo, "is a FIFO, not a regular file; left as it is"},
        KindCase{"Socket", Kind::socket, "is a socket, not a regular file; left as it is"},
        KindCase{"CharacterDevice", Kind::device,
                 "is a character device, not a regular file; left as it is"}),
    [](const testing::TestParamInfo<KindCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Real causes and long names.

const std::string name255(255, 'n');
const std::string name300(300, 'n');
// What create makes of the bytes, as one section.
std::string packed(const std::string& bytes) {
  TempFolder folder;
  writeFiles(folder.path(), {{"in", bytes}});
  runPack({"create", "p.dat", "in"}, folder.path());
  return test::readWholeFile(folder / "p.dat");
}

const std::string& packedHello() {
  static const std::string made = packed(hello);
  return made;
}

// Stands in a case's table for packedHello(), which runs the program and so
// must wait for the test.
const std::string packedHelloMark = "(hello.txt packed)";
// An input whose stem makes extract's first output exactly 255 bytes long.
const std::string stem247(247, 's');

struct NameCase {
  const char* name;
  Files given;
  std::vector<std::string> args;
  int exitStatus;
  std::string err;
  Files written = {};
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class Names : public testing::TestWithParam<NameCase> {};

TEST_P(Names, GiveTheRealCauseOrWork) {
  const NameCase& c = GetParam();
  TempFolder folder;
  writeFiles(folder.path(), c.given);
  const test::ProgramRun run = runPack(c.args, folder.path());
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, c.err);
  Files written = c.written;
  for (auto& [name, bytes] : written) {
    if (bytes == packedHelloMark) {
      bytes = packedHello();
    }
  }
  EXPECT_EQ(snapshot(folder.path()), test::merged(c.given, written));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Names,
    testing::Values(NameCase{"CreateBelowAFile",
                             {{"hello.txt", hello}},
                             {"create", "hello.txt/out.dat", "hello.txt"},
                             1,
                             "quarnel-pack: hello.txt/out.dat: Not a directory\n"},
                    NameCase{"CreateNameTooLong",
                             {{"hello.txt", hello}},
                             {"create", name300, "hello.txt"},
                             1,
                             "quarnel-pack: " + name300 + ": File name too long\n"},
                    NameCase{"CreateFolderMissing",
                             {{"hello.txt", hello}},
                             {"create", "-f", "no/out.dat", "hello.txt"},
                             1,
                             "quarnel-pack: no/out.dat: No such file or directory\n"},
                    NameCase{"CreateLongestName",
                             {{"hello.txt", hello}},
                             {"create", name255, "hello.txt"},
                             0,
                             "",
                             {{name255, packedHelloMark}}},
                    NameCase{"CreateLongestNameReplaced",
                             {{"hello.txt", hello}, {name255, "old"}},
                             {"create", "-f", name255, "hello.txt"},
                             0,
                             "",
                             {{name255, packedHelloMark}}},
                    NameCase{"ExtractLongestName",
                             {{stem247 + ".dat", sample}},
                             {"extract", stem247 + ".dat"},
                             0,
                             "",
                             {{stem247 + "-001.bin", hello}, {stem247 + "-002.bin", abcXyz}}},
                    NameCase{"ExtractNameTooLong",
                             {{stem247 + "x.dat", sample}},
                             {"extract", "-s2", stem247 + "x.dat"},
                             1,
                             "quarnel-pack: " + stem247 + "x-002.bin: File name too long\n"}),
    [](const testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

// Root enters every folder, so this needs an ordinary user.
TEST(Names, AFolderThatCannotBeEnteredIsSaidSo) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root is never refused a folder";
  }
  TempFolder folder;
  writeFiles(folder.path(), {{"hello.txt", hello}, {"shut/", ""}});
  fs::permissions(folder / "shut", fs::perms::none);
  const test::ProgramRun run = runPack({"create", "shut/out.dat", "hello.txt"}, folder.path());
  fs::permissions(folder / "shut", fs::perms::owner_all);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "quarnel-pack: shut/out.dat: Permission denied\n");
  EXPECT_EQ(snapshot(folder.path()), (Files{{"hello.txt", hello}, {"shut/", ""}}));
}

// ---------------------------------------------------------------------------
// An input FIFO.

// The program opens the FIFO before its writer does and must wait for it,
// not read it as empty.
TEST(InputFifo, WaitsForItsWriterAsCatDoes) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "ff").c_str(), 0644), 0);
  Running run;
  startPack(run, {"test", "-v", "ff"}, folder.path());
  FifoWriter writer(folder / "ff");
  ASSERT_TRUE(writer.isOpen());
  writer.write(sample);
  writer.close();
  const Ending ending = waitFor(run);
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.exitStatus, 0);
  EXPECT_EQ(ending.err, "quarnel-pack: ff: 2 sections, 98 bytes, OK\n");
}

// ---------------------------------------------------------------------------
// Signals.

struct SignalCase {
  const char* name;
  int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class Interrupted : public testing::TestWithParam<SignalCase> {};

// create, with or without -f, holding its temporary file while it waits
// for the rest of its second input (a FIFO), is sent the signal; how it
// ended, with the folder checked to hold what it held before.
Ending interruptedCreate(bool force, int signal) {
  TempFolder folder;
  const Files given =
      force ? Files{{"a.txt", "text"}, {"out.dat", "old"}} : Files{{"a.txt", "text"}};
  writeFiles(folder.path(), given);
  EXPECT_EQ(::mkfifo((folder / "ff").c_str(), 0644), 0);
  Running run;
  std::vector<std::string> args = {"create", "out.dat", "a.txt", "ff"};
  if (force) {
    args.insert(args.begin() + 1, "-f");
  }
  startPack(run, args, folder.path());
  FifoWriter writer(folder / "ff");
  EXPECT_TRUE(writer.isOpen());
  writer.write(std::string(3000, 'x'));
  EXPECT_EQ(temporaries(folder.path()).size(), 1u) << "the run holds its temporary file";
  EXPECT_EQ(::kill(run.pid, signal), 0);
  const Ending ending = waitFor(run);
  writer.close();
  EXPECT_EQ(snapshot(folder.path()), test::merged(given, {{"ff", "(fifo)"}})) << force;
  return ending;
}

// create holds its temporary file from the start; the signal comes while
// it waits for the rest of its second input. It dies by that signal,
// leaving an existing OUT as it was and no temporary file.
TEST_P(Interrupted, CreateRemovesItsTemporaryFileAndDiesByTheSignal) {
  const int signal = GetParam().signal;
  for (const bool force : {false, true}) {
    const Ending ending = interruptedCreate(force, signal);
    EXPECT_EQ(ending.signal, signal) << "force " << force;
    EXPECT_EQ(ending.out, "");
    EXPECT_EQ(ending.err, "");
  }
}

// The Windows counterpart of the signals above: wine hands a SIGINT to the
// program as the console's Ctrl-C. create removes its temporary file,
// leaves an existing OUT as it was and ends with STATUS_CONTROL_C_EXIT,
// whose low byte wine gives its parent as the exit status.
TEST(ConsoleInterrupt, CreateRemovesItsTemporaryFileAndEndsAsInterrupted) {
  if (!test::programsRunOnWindows()) {
    GTEST_SKIP() << "Windows's console interrupt; POSIX signals are tested above";
  }
  constexpr int interruptedStatus = 0xC000013A & 0xFF;
  for (const bool force : {false, true}) {
    const Ending ending = interruptedCreate(force, SIGINT);
    EXPECT_EQ(ending.signal, 0) << "force " << force;
    EXPECT_EQ(ending.exitStatus, interruptedStatus) << "force " << force;
    EXPECT_EQ(ending.out, "");
    EXPECT_EQ(ending.err, "");
  }
}

// Waits through inotify until name is given to a file in the watched
// folder (a rename or a link puts an output in place). False, at once, when
// the program ends first (it failed to write that file, say), rather than
// waiting for ever.
bool waitForName(int watch, const std::string& name, pid_t program) {
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    pollfd ready[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
    if (::poll(ready, ended >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
      ADD_FAILURE() << std::strerror(errno);
      break;
    }
    if ((ready[0].revents & POLLIN) == 0) {
      if ((ready[1].revents & POLLIN) != 0) {
        ADD_FAILURE() << "the program ended before it wrote " << name;
        break;
      }
      continue;
    }
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0) {
      ADD_FAILURE() << std::strerror(errno);
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name) {
        if (ended >= 0) {
          ::close(ended);
        }
        return true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (ended >= 0) {
    ::close(ended);
  }
  return false;
}

// extract has put its first output in place and waits for the rest of the
// second section. It dies by the signal, leaving the first output whole, no
// second one and no temporary file. The first section unpacks to the most a
// section holds, so that it is a batch of its own and is written before
// the second is read.
TEST_P(Interrupted, ExtractLeavesOnlyWholeFilesAndDiesByTheSignal) {
  const int signal = GetParam().signal;
  std::string big;
  for (int i = 0; big.size() < 65535; ++i) {
    big += "line " + std::to_string(i) + "\n";
  }
  big.resize(65535);
  // Its 65535 decoded bytes and at least one data byte fill a batch.
  static_assert(pack::batchByteBudget <= 65536,
                "the first section must fill a batch, or extract waits for more before writing");
  const std::string input = packed(big) + sample;
  for (const bool force : {false, true}) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "in").c_str(), 0644), 0);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_MOVED_TO | IN_CREATE), 0);
    Running run;
    std::vector<std::string> args = {"extract", "-T", "1", "in"};
    if (force) {
      args.insert(args.begin() + 1, "-f");
    }
    startPack(run, args, folder.path());
    FifoWriter writer(folder / "in");
    ASSERT_TRUE(writer.isOpen());
    writer.write(input.substr(0, input.size() - 30));  // section 1, part of section 2
    if (!waitForName(watch, "in-001.bin", run.pid)) {
      writer.close();
      ::close(watch);
      ADD_FAILURE() << "force " << force << ", its standard error: " << waitFor(run).err;
      continue;
    }
    ASSERT_EQ(::kill(run.pid, signal), 0);
    const Ending ending = waitFor(run);
    writer.close();
    ::close(watch);
    EXPECT_EQ(ending.signal, signal) << "force " << force;
    EXPECT_EQ(ending.err, "");
    EXPECT_EQ(snapshot(folder.path()), (Files{{"in", "(fifo)"}, {"in-001.bin", big}})) << force;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Int", SIGINT},
                                         SignalCase{"Hup", SIGHUP}, SignalCase{"Quit", SIGQUIT},
                                         SignalCase{"Pipe", SIGPIPE}, SignalCase{"Alrm", SIGALRM},
                                         SignalCase{"Usr1", SIGUSR1}, SignalCase{"Usr2", SIGUSR2},
                                         SignalCase{"Xcpu", SIGXCPU}, SignalCase{"Xfsz", SIGXFSZ}),
                         [](const testing::TestParamInfo<SignalCase>& param) {
                           return std::string(param.param.name);
                         });

// A signal ignored when the run starts (nohup) stays ignored: the run goes
// on and finishes its work.
TEST(Interrupted, AnIgnoredSignalStaysIgnored) {
  TempFolder folder;
  writeFiles(folder.path(), {{"a.txt", "text"}});
  ASSERT_EQ(::mkfifo((folder / "ff").c_str(), 0644), 0);
  Running run;
  startPack(run, {"create", "out.dat", "a.txt", "ff"}, folder.path(), {SIGHUP});
  FifoWriter writer(folder / "ff");
  ASSERT_TRUE(writer.isOpen());
  writer.write("more");
  ASSERT_EQ(::kill(run.pid, SIGHUP), 0);
  writer.close();
  const Ending ending = waitFor(run);
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.exitStatus, 0);
  EXPECT_EQ(ending.err, "");
  const Files left = snapshot(folder.path());
  EXPECT_EQ(left.size(), 3u);
  ASSERT_EQ(left.count("out.dat"), 1u);
  // Two sections: "text" and "more", each 4 bytes.
  const std::string& out = left.at("out.dat");
  ASSERT_GE(out.size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>(out[5]), 4u);
}

// Nothing can run on SIGKILL, yet OUT is still never a short file: the only
// trace is the temporary file under its own name.
TEST(Killed, LeavesAnExistingOutAsItWas) {
  TempFolder folder;
  const Files given = {{"a.txt", "text"}, {"out.dat", "old"}};
  writeFiles(folder.path(), given);
  ASSERT_EQ(::mkfifo((folder / "ff").c_str(), 0644), 0);
  Running run;
  startPack(run, {"create", "-f", "out.dat", "a.txt", "ff"}, folder.path());
  FifoWriter writer(folder / "ff");
  ASSERT_TRUE(writer.isOpen());
  writer.write(std::string(3000, 'x'));
  ASSERT_EQ(::kill(run.pid, SIGKILL), 0);
  const Ending ending = waitFor(run);
  writer.close();
  EXPECT_EQ(ending.signal, SIGKILL);
  EXPECT_EQ(temporaries(folder.path()).size(), 1u);
  EXPECT_EQ(withoutTemporaries(snapshot(folder.path())), test::merged(given, {{"ff", "(fifo)"}}));
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// A write past the file size limit ends the process by SIGXFSZ in the
// middle of writing an output: extract leaves no short file under the
// output's name, and removes its temporary file as for any other signal.
TEST(Killed, MidWriteLeavesNoShortFileUnderAFinalName) {
  std::string big;
  for (int i = 0; big.size() < 65535; ++i) {
    big += "row " + std::to_string(i * 7) + "\n";
  }
  big.resize(65535);
  for (const bool force : {false, true}) {
    TempFolder folder;
    const Files given = force ? Files{{"in.dat", packed(big)}, {"in-001.bin", "old"}}
                              : Files{{"in.dat", packed(big)}};
    writeFiles(folder.path(), given);
    Running run;
    std::vector<std::string> args = {"extract", "in.dat"};
    if (force) {
      args.insert(args.begin() + 1, "-f");
    }
    startPack(run, args, folder.path(), {}, 40000);
    const Ending ending = waitFor(run);
    EXPECT_EQ(ending.signal, SIGXFSZ) << "force " << force;
    EXPECT_EQ(snapshot(folder.path()), given) << "force " << force;
  }
}

}  // namespace
}  // namespace quarnel
