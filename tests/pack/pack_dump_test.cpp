// End to end: `dump` and `assemble` run as a user runs them, through
// pipes. The sample's whole listing, byte for byte; dump piped into
// assemble giving files of every kind back; -s; and a broken listing or a
// taken OUT leaving nothing behind.
#include <gtest/gtest.h>

#include "tests/pack/pack_cli.h"
#include "tests/support/bit_stream.h"
#include "tests/support/noise.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

using test::BitStream;
using test::Files;
using test::makeSection;
using test::runPack;
using test::sampleFile;
using test::snapshot;
using test::TempFolder;
using test::writeFiles;

// The output is rebuilt from its end towards its start, so the first command listed covers the
// highest bytes. In section 2, lit n=6 gives 7 bytes at 77-83. Then longcopy L=20 d=2 gives 21
// bytes at 56-76, each taken from 3 places higher, so part of its source is what the same copy has
// just written. longcopy L=55 d=27 fills the other 56 bytes from 28 places higher. A length or
// distance is thus one more than the number listed, while longlit n=5 stands for 14 bytes.
const std::string sampleListing =
    "# quarnel-pack dump of \"sample.dat\"\n"
    "# 'quarnel-pack assemble' turns this listing back into the file.\n"
    "section                                 # 1 at offset 0, 16 data bytes\n"
    "  header ch=3 checksum=0x47 b2=0x00 b3=0x00 size=14 b6=0x00 b7=0x00 packed=26 "
    "# 03 47 00 00 00 0e 00 00 00 1a\n"
    "  spare 0b00000                         # bits 3-7 of data byte 15, never read\n"
    "  longlit n=5 \"Hello, world!\\n\"         # @15.0 out 0-13\n"
    "  # computed checksum 0x47: ok\n"
    "section                                 # 2 at offset 26, 14 data bytes\n"
    "  header ch=3 checksum=0x2d b2=0x00 b3=0x00 size=84 b6=0x00 b7=0x00 packed=24 "
    "# 03 2d 00 00 00 54 00 00 00 18\n"
    "  spare 0b00000                         # bits 3-7 of data byte 13, never read\n"
    "  lit n=6 \"abc-xyz\"                     # @13.0 out 77-83\n"
    "  longcopy L=20 d=2                     # @5.2 out 56-76 from 59-79\n"
    "  longcopy L=55 d=27                    # @2.1 out 0-55 from 28-83\n"
    "  # computed checksum 0x2d: ok\n";

// A sound file gives status 0 and nothing on standard error; the listing is compared whole, so a
// change of spacing or wording fails here too.
TEST(Dump, ListsTheSampleCommandByCommand) {
  TempFolder folder;
  writeFiles(folder.path(), {{"sample.dat", sampleFile()}});
  const test::ProgramRun run = runPack({"dump", "sample.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, sampleListing);
  EXPECT_EQ(run.err, "");
}

TEST(Dump, ReadsStandardInputAsDash) {
  TempFolder folder;
  const test::ProgramRun run = runPack({"dump", "-"}, folder.path(), sampleFile());
  EXPECT_EQ(run.exitStatus, 0);
  // The opening line alone depends on the input's name. It is cut off by its length and replaced,
  // and all that follows must match the named-file listing exactly.
  const std::string named = "# quarnel-pack dump of \"sample.dat\"\n";
  EXPECT_EQ(run.out,
            "# quarnel-pack dump of \"standard input\"\n" + sampleListing.substr(named.size()));
  EXPECT_EQ(run.err, "");
}

TEST(Dump, ChosenSectionsOnlyAndSectionsThatAreNotThere) {
  TempFolder folder;
  // Two stray bytes follow the sections. Choosing section 2 still gives status 0, so what lies
  // after the last chosen section does not count as a problem.
  writeFiles(folder.path(), {{"sample.dat", sampleFile() + "\x01\x02"}});
  const test::ProgramRun second = runPack({"dump", "-s", "2", "sample.dat"}, folder.path());
  EXPECT_EQ(second.exitStatus, 0);
  // The padding and the "# 2" are part of the search text, since the bare word would find section
  // 1. The expected listing is the opening lines joined to everything from here on; the section
  // keeps its number 2 and its offset 26 although section 1 is left out.
  const std::size_t sectionTwo = sampleListing.find("section                                 # 2");
  EXPECT_EQ(second.out, sampleListing.substr(0, sampleListing.find("section")) +
                            sampleListing.substr(sectionTwo));
  EXPECT_EQ(second.err, "");

  // Sections 3 and 4 are both absent, but the message names just the first of them. Section 2 is
  // still listed in full, and the stray bytes are not listed here either.
  const test::ProgramRun beyond = runPack({"dump", "--sections=2-4", "sample.dat"}, folder.path());
  EXPECT_EQ(beyond.exitStatus, 1);
  EXPECT_EQ(beyond.out, second.out);
  EXPECT_EQ(beyond.err, "quarnel-pack: sample.dat: no section 3; the file has 2 sections\n");
}

// The listing of the sample without its opening lines, and those lines for a name.
const std::string sampleItems = sampleListing.substr(sampleListing.find("section"));
// Each file's part of a joined listing starts with these two lines, so the expected text of
// several files is opening(name) plus items, repeated. The name given is the one shown, "standard
// input" for a dash.
std::string opening(const std::string& shown) {
  return "# quarnel-pack dump of \"" + shown +
         "\"\n# 'quarnel-pack assemble' turns this listing back into the file.\n";
}

// The sample's first section alone, and with a wrong stored checksum.
const std::string firstSection = test::sampleFirstSection();
// The search starts at 1 because sampleItems itself begins with the word; from 0 it would find
// that one and give an empty item. These constants are built from one another in the order they
// are defined, so sampleListing and sampleItems must stay above.
const std::string firstItem = sampleItems.substr(0, sampleItems.find("section", 1));
// Byte 1 of a section holds the stored checksum. The data is untouched, so the computed value
// stays 0x47 and the section still decodes to the same text.
const std::string mismatch = [] {
  std::string s = test::sampleFirstSection();
  s[1] = 0x48;
  return s;
}();
// It differs from the sound listing in the stored value, in the header's bytes and in the last
// line. The stored 0x48 is written out as it is, which is what lets assemble give the wrong byte
// back instead of a corrected one.
const std::string mismatchItem =
    "section                                 # 1 at offset 0, 16 data bytes\n"
    "  header ch=3 checksum=0x48 b2=0x00 b3=0x00 size=14 b6=0x00 b7=0x00 packed=26 "
    "# 03 48 00 00 00 0e 00 00 00 1a\n"
    "  spare 0b00000                         # bits 3-7 of data byte 15, never read\n"
    "  longlit n=5 \"Hello, world!\\n\"         # @15.0 out 0-13\n"
    "  # computed checksum 0x47: checksum mismatch\n";

// The listing in out is both compared and fed back to assemble, so each row states one run of dump
// and the file its output stands for.
struct SeveralCase {
  const char* name;
  std::vector<std::string> args;
  int exitStatus;
  std::string out;
  std::string err;
  std::string assembled;  // what assembling the listing gives
};

// dump of several files: one listing each, in order, a bad file said and
// passed over; the listings joined assemble into the files joined.
TEST(Dump, SeveralFilesOneListingEachInOrder) {
  TempFolder folder;
  // The files cover a sound one, a short one, a wrong checksum, a stray byte, an empty file and a
  // list of names. That list holds nope.dat, which is left uncreated on purpose.
  const Files given = {{"a.dat", sampleFile()}, {"b.dat", firstSection},
                       {"m.dat", mismatch},     {"t.dat", firstSection + "\x05"},
                       {"e.dat", ""},           {"names", "b.dat\nnope.dat\na.dat\n"}};
  writeFiles(folder.path(), given);
  const std::string a = opening("a.dat") + sampleItems;
  const std::string b = opening("b.dat") + firstItem;
  // A missing file leaves no mark in the listing, just a line on standard error, so the joined
  // result goes straight from b.dat to a.dat. A file without the chosen section still gets its
  // opening lines, which add no bytes when assembled: "-s 2" over a, b, a gives the sample's
  // second section, from byte 26, twice. Problems inside a file set status 1 but leave standard
  // error empty.
  const std::vector<SeveralCase> rows = {
      {"two sound files", {"dump", "a.dat", "b.dat"}, 0, a + b, "", sampleFile() + firstSection},
      {"a file with a problem, then a sound one",
       {"dump", "m.dat", "b.dat"},
       1,
       opening("m.dat") + mismatchItem + b,
       "",
       mismatch + firstSection},
      {"trailing bytes and an empty file",
       {"dump", "t.dat", "e.dat", "b.dat"},
       1,
       opening("t.dat") + firstItem +
           "trailing                                # at offset 26: 1 trailing byte after the "
           "last section, too few for a header\n"
           "  raw 05                                # file offset 26\n" +
           opening("e.dat") + "# no sections (the file is empty)\n" + b,
       "",
       firstSection + "\x05" + firstSection},
      {"a missing file in the middle",
       {"dump", "b.dat", "nope.dat", "a.dat"},
       1,
       b + a,
       "quarnel-pack: nope.dat: No such file or directory\n",
       firstSection + sampleFile()},
      {"-s for each file",
       {"dump", "-s", "2", "a.dat", "b.dat", "a.dat"},
       1,
       opening("a.dat") + sampleItems.substr(firstItem.size()) + opening("b.dat") +
           opening("a.dat") + sampleItems.substr(firstItem.size()),
       "quarnel-pack: b.dat: no section 2; the file has 1 section\n",
       sampleFile().substr(26) + sampleFile().substr(26)},
      {"names from a list after the FILE arguments",
       {"dump", "--files-from", "names", "m.dat"},
       1,
       opening("m.dat") + mismatchItem + b + a,
       "quarnel-pack: nope.dat: No such file or directory\n",
       mismatch + firstSection + sampleFile()},
      {"standard input among files",
       {"dump", "b.dat", "-"},
       0,
       b + opening("standard input") + sampleItems,
       "",
       firstSection + sampleFile()},
  };
  for (const SeveralCase& row : rows) {
    // Every row is given the sample on standard input; it makes a difference just in the row that
    // names "-".
    const test::ProgramRun run = runPack(row.args, folder.path(), sampleFile());
    EXPECT_EQ(run.exitStatus, row.exitStatus) << row.name;
    EXPECT_EQ(run.out, row.out) << row.name;
    EXPECT_EQ(run.err, row.err) << row.name;
    // Assembling succeeds even for rows where dump ended with 1, since a listing of a faulty file
    // is itself a sound listing. Several openings in one listing do no harm: they are comment
    // lines.
    const test::ProgramRun back = runPack({"assemble", "-", "-"}, folder.path(), run.out);
    EXPECT_EQ(back.exitStatus, 0) << row.name << back.err;
    EXPECT_EQ(back.out, row.assembled) << row.name;
  }
  // Checked once after all rows: neither the dumps nor the assembling to standard output may add
  // or change a file.
  EXPECT_EQ(snapshot(folder.path()), given);
}

// Standard output that is an input, as `>> IN` makes it: listing IN onto
// itself would list the listing in turn and never end, so the run is
// refused, with the words optimize uses, before anything is written, and IN
// is left as it was, also when it is not the first input. extract -c
// and list are refused the same way. (A file-size limit bounds the run should the
// refusal ever go missing.)
TEST(OntoItsInput, IsRefusedAndTheInputLeftAsItWas) {
  struct Row {
    const char* name;
    std::string command;  // run by sh, quarnel-pack being "$0"
    int exitStatus;
    std::string err;
    std::string inAfter;  // in.dat afterwards
  };
  // All the commands share this wording, and it speaks of standard output, not of in.dat, because
  // the shell opened the file and the program was given no output name.
  const std::string refusal =
      "quarnel-pack: standard output: is also the input file; refusing to replace it\n";
  // in.dat is tried as a named file, as standard input, and after another input. The last row is
  // the counterpart: appending to in.dat while reading b.dat is allowed, so its listing must
  // follow the 50 bytes of the sample.
  const std::vector<Row> rows = {
      {"dump", "\"$0\" dump in.dat >> in.dat", 1, refusal, sampleFile()},
      {"dump of standard input", "\"$0\" dump - < in.dat >> in.dat", 1, refusal, sampleFile()},
      {"dump of several", "\"$0\" dump b.dat in.dat b.dat >> in.dat", 1, refusal, sampleFile()},
      {"extract -c", "\"$0\" extract -c in.dat >> in.dat", 1, refusal, sampleFile()},
      {"extract -c of several", "\"$0\" extract -c b.dat - < in.dat >> in.dat", 1, refusal,
       sampleFile()},
      {"optimize", "\"$0\" optimize in.dat - >> in.dat", 1, refusal, sampleFile()},
      {"optimize of standard input", "\"$0\" optimize - - < in.dat >> in.dat", 1, refusal,
       sampleFile()},
      {"list", "\"$0\" list b.dat in.dat >> in.dat", 1, refusal, sampleFile()},
      {"list --json", "\"$0\" list --json - < in.dat >> in.dat", 1, refusal, sampleFile()},
      {"dump of another file", "\"$0\" dump b.dat >> in.dat", 0, "",
       sampleFile() + opening("b.dat") + firstItem},
  };
  for (const Row& row : rows) {
    // Each row needs a fresh folder, since a run that appends would change in.dat for the rows
    // after it.
    TempFolder folder;
    writeFiles(folder.path(), {{"in.dat", sampleFile()}, {"b.dat", firstSection}});
    test::RunSetup setup;
    setup.fileSizeLimit = 1 << 20;
    // sh takes the argument after the command text as "$0", so the program's path needs no quoting
    // inside the command, and the redirection is made by the shell before the program starts.
    const test::ProgramRun run =
        test::runProgram("/bin/sh", {"-c", row.command, QUARNEL_PACK_PATH}, folder.path(), setup);
    EXPECT_EQ(run.exitStatus, row.exitStatus) << row.name;
    // The shell has sent standard output to in.dat, so nothing arrives here even in the row that
    // succeeds; what was written shows in the snapshot below.
    EXPECT_EQ(run.out, "") << row.name;
    EXPECT_EQ(run.err, row.err) << row.name;
    EXPECT_EQ(snapshot(folder.path()), (Files{{"in.dat", row.inAfter}, {"b.dat", firstSection}}))
        << row.name;
  }
}

// Every file is listed whole, and its problems (those of `test`) make the
// exit status 1 with nothing said on standard error: they show in the listing.
TEST(DumpAssemble, PipedThroughTheProgramGiveEveryFileBack) {
  // The section made from this has a stored checksum that matches its data, so the copy from
  // outside the output is its one fault.
  const auto data = BitStream().copy(2, 1).put(0, 6).bytes(8);
  struct DumpedFile {
    const char* name;
    std::string bytes;
    int exitStatus;
  };
  // The 30 bytes added in "truncated" are a whole section of 26 and 4 more, fewer than the ten of
  // a header, so they end as stray bytes. The empty file counts as a problem because it has no
  // sections. The noise is 5000 bytes from a fixed seed, so a failure repeats.
  const std::vector<DumpedFile> files = {
      {"empty", "", 1},
      {"sample", sampleFile(), 0},
      {"trailing", sampleFile() + "\x01\x02\x03", 1},
      {"truncated", sampleFile() + sampleFile().substr(0, 30), 1},
      {"damaged", makeSection(8, test::xorOf(data), 4, data) + sampleFile(), 1},
      {"noise", test::noiseBytes(5000, 7), 1},
  };
  for (const auto& [name, bytes, exitStatus] : files) {
    TempFolder folder;
    writeFiles(folder.path(), {{"in.dat", bytes}});
    const test::ProgramRun dump = runPack({"dump", "in.dat"}, folder.path());
    EXPECT_EQ(dump.exitStatus, exitStatus) << name;
    EXPECT_EQ(dump.err, "") << name;
    // dump and test must agree on whether a file has a problem; this holds the two commands to one
    // judgement.
    EXPECT_EQ(test::runPack({"test", "-q", "in.dat"}, folder.path()).exitStatus, exitStatus)
        << name;
    // Listing from standard input to a file, and from a file to standard output.
    const test::ProgramRun toFile = runPack({"assemble", "-", "out.dat"}, folder.path(), dump.out);
    EXPECT_EQ(toFile.exitStatus, 0) << name << toFile.err;
    EXPECT_EQ(toFile.out, "") << name;
    EXPECT_EQ(test::readWholeFile(folder / "out.dat"), bytes) << name;
    // The second way round swaps the ends: a named listing and bytes on standard output. No
    // listing text may mix with those bytes, so the output is compared whole.
    test::writeWholeFile(folder / "listing.txt", dump.out);
    const test::ProgramRun toOut = runPack({"assemble", "listing.txt", "-"}, folder.path());
    EXPECT_EQ(toOut.exitStatus, 0) << name << toOut.err;
    EXPECT_EQ(toOut.out, bytes) << name;
  }
}

TEST(Assemble, BrokenListingNamesLineAndColumnAndWritesNothing) {
  TempFolder folder;
  const Files given = {{"bad.txt",
                        "section\n  header ch=auto checksum=auto b2=0 b3=0 size=auto b6=0 b7=0 "
                        "packed=auto\n  lit \"abc\"\n  raw 01 zz\n"}};
  writeFiles(folder.path(), given);
  const test::ProgramRun run = runPack({"assemble", "bad.txt", "out.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  // Lines and columns count from 1. In "  raw 01 zz" the two spaces, "raw", a space, "01" and
  // another space take columns 1 to 9, so zz starts at 10.
  EXPECT_EQ(run.err, "quarnel-pack: bad.txt:4:10: expected a hex byte such as 4f, found 'zz'\n");
  EXPECT_EQ(snapshot(folder.path()), given);

  // The column can be 1 as well: lit stands where the section's header has to come. Standard
  // output stays empty, so a reader further down the pipe gets no partial file.
  const test::ProgramRun piped =
      runPack({"assemble", "-", "-"}, folder.path(), std::string("section\nlit \"a\"\n"));
  EXPECT_EQ(piped.exitStatus, 1);
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err, "quarnel-pack: standard input:2:1: expected header, found 'lit'\n");
}

// A listing that never ends a line is refused once the line passes the
// bound, not read on for ever: named as a file and as standard input.
TEST(Assemble, ALineThatNeverEndsIsRefusedAtTheBound) {
  TempFolder folder;
  // The bound is 1048576 characters, and the column named is the one just past it. Without a bound
  // the run would keep reading, as /dev/zero gives zero bytes without end and never a line break.
  const std::string refusal =
      ":1:1048577: expected the end of the line within 1048576 characters\n";
  const test::ProgramRun named = runPack({"assemble", "/dev/zero", "out.dat"}, folder.path());
  EXPECT_EQ(named.exitStatus, 1);
  EXPECT_EQ(named.err, "quarnel-pack: /dev/zero" + refusal);
  test::RunSetup endless;
  // The endless input is connected as standard input itself; it could not be passed as a string of
  // bytes.
  endless.stdinPath = "/dev/zero";
  const test::ProgramRun piped =
      test::runProgram(QUARNEL_PACK_PATH, {"assemble", "-", "-"}, folder.path(), endless);
  EXPECT_EQ(piped.exitStatus, 1);
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err, "quarnel-pack: standard input" + refusal);
  // out.dat was named in the first run but must not exist, not even empty.
  EXPECT_EQ(snapshot(folder.path()), Files{});
}

TEST(Assemble, LeavesATakenOutAloneWithoutForce) {
  TempFolder folder;
  const Files given = {{"listing.txt", sampleListing}, {"out.dat", "keep"}};
  writeFiles(folder.path(), given);
  // The listing is sound, so the existing out.dat is the sole reason to refuse, and its "keep"
  // must survive.
  const test::ProgramRun refused = runPack({"assemble", "listing.txt", "out.dat"}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, "quarnel-pack: out.dat: file exists (use -f to overwrite)\n");
  EXPECT_EQ(snapshot(folder.path()), given);

  // The same command with -f replaces the file completely: the 4 old bytes give way to the 50 of
  // the sample, and nothing else is left in the folder.
  const test::ProgramRun forced =
      runPack({"assemble", "-f", "listing.txt", "out.dat"}, folder.path());
  EXPECT_EQ(forced.exitStatus, 0) << forced.err;
  EXPECT_EQ(snapshot(folder.path()),
            (Files{{"listing.txt", sampleListing}, {"out.dat", sampleFile()}}));

  // -f allows replacing an old output but not the listing being read, which would be lost if it
  // were also the output.
  const test::ProgramRun self =
      runPack({"assemble", "-f", "listing.txt", "listing.txt"}, folder.path());
  EXPECT_EQ(self.exitStatus, 1);
  EXPECT_EQ(self.err, "quarnel-pack: listing.txt: is also the listing; refusing to replace it\n");
}

}  // namespace
}  // namespace quarnel
