// Runs the page's codec module under node over the files named on the
// command line and prints, one JSON line per file, what the page would
// show: the sections as list --json gives them, the trailing bytes, each
// section's decoded bytes and dump item, and the sound sections joined.
// SLICE is the bytes a slice reaches, or SLICE:LIMIT to walk each slice in
// parts of at most LIMIT sections, each part from where the last stopped,
// as the page's worker does.
// Usage: node codec_walk.js BUILD_DIR VIEWER_SOURCE_DIR SLICE[:LIMIT] FILE...
"use strict";
const fs = require("fs");
const path = require("path");

const [buildDir, sourceDir, slice, ...files] = process.argv.slice(2);
const QuarnelCodec = require(path.resolve(buildDir, "codec.js"));
const quarnelCore = require(path.resolve(sourceDir, "codec_core.js"));

QuarnelCodec().then((M) => {
  const [sliceBytes, limit] = slice.split(":").map(Number);
  const core = quarnelCore.make(M, sliceBytes);
  for (const file of files) {
    const bytes = new Uint8Array(fs.readFileSync(file));
    const sections = [];
    const items = [];
    let trailingBytes = 0;
    for (let base = 0; base < bytes.length;) {
      const end = Math.min(bytes.length, base + core.sliceBytes + core.entryMax);
      const got = core.walkSlice(bytes.subarray(base, end), base, end === bytes.length,
                                 sections.length + 1, limit || Infinity);
      for (const e of got.entries) {
        sections.push(e.section);
        items.push(bytes.subarray(e.section.offset, e.section.offset + e.size));
      }
      trailingBytes = got.trailingBytes;
      if (got.used === 0) throw new Error(file + ": the walk made no progress");
      base += got.used;
    }
    const hex = (b) => Buffer.from(b).toString("hex");
    const decoded = items.map((b) => hex(core.decode(b)));
    const listing = items.map((b, i) => core.details(b, i + 1, sections[i].offset).listing).join("");
    let joined = "";
    for (let i = 0; i < sections.length && sections[i].status === "ok"; ++i) joined += decoded[i];
    process.stdout.write(JSON.stringify({file, sections, trailingBytes, decoded, listing, joined}) + "\n");
  }
});
