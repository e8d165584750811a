// The page's view of the codec module: a file walked in slices, one
// section decoded, traced or listed. Shared by the page's worker and by the
// tests that run the module under node; every verdict and byte comes from
// the compiled library.
"use strict";

const quarnelCore = (() => {
  const needMore = -100;
  const defaultSlice = 4 << 20;      // bytes read at a time
  const entryMax = 10 + 65535;       // the longest section, header included
  const walkFields = 22;
  const kindNames = ["lit", "copy2", "copy3", "copy4", "longcopy", "longlit"];

  // sliceBytes: how far a slice reaches past the start of the entry it
  // begins with (any size from 1 up walks the same; tests use small ones).
  function make(M, sliceBytes = defaultSlice) {
    const room = sliceBytes + entryMax;
    const buffer = M._qv_alloc(room);
    const out = M._qv_alloc(walkFields * 8);
    const output = M._qv_alloc(65536);
    const traceCapacity = 65536;
    const trace = M._qv_alloc(traceCapacity * 7 * 4);
    const fault = M._qv_alloc(4);
    if (!buffer || !out || !output || !trace || !fault) {
      throw new Error("the codec's memory could not be had");
    }
    const text = (p) => M.UTF8ToString(p);
    const statusNames = [0, 1, 2, 3, 4, 5].map((s) => text(M._qv_status_name(s)));
    const faultNames = [0, 1, 2, 3].map((f) => text(M._qv_fault_name(f)));

    function put(bytes) {
      M.HEAPU8.set(bytes, buffer);  // HEAPU8 is looked up anew: memory may grow
    }

    function ratioOf(packed, unpacked) {
      const t = text(M._qv_ratio(packed, unpacked));
      return t === "" ? null : Number(t);
    }

    // The entry's record as `list --json` gives it, plus what the page needs.
    function record(number, base) {
      const f = new Float64Array(M.HEAPU8.buffer, out, walkFields);
      const decoded = f[9] >= 0;
      const s = {
        number,
        offset: base + f[0],
        ch: f[2],
        checksum: f[3],
        computedChecksum: decoded ? f[9] : null,
        packedSize: f[5],
        unpackedSize: f[4],
        ratio: ratioOf(f[5], f[4]),
        status: statusNames[f[7]] || "unknown",
        fault: f[8] === 0 ? null : faultNames[f[8]] || "unknown",
        unreadBytes: decoded ? f[10] : null,
        missingBytes: f[11],
      };
      return {section: s, size: f[1], code: f[7]};
    }

    // Walks bytes (the file from offset base on; atEnd when they reach its
    // end). Gives the entries that lie whole in them, at most limit of
    // them, and how far they went; a trailing-bytes entry ends the walk.
    // The limit keeps the objects made at once few when sections are tiny
    // (a slice may hold hundreds of thousands).
    function walkSlice(bytes, base, atEnd, firstNumber, limit = Infinity) {
      put(bytes);
      const entries = [];
      let at = 0;
      let trailingBytes = 0;
      while (entries.length < limit) {
        const n = M._qv_walk(buffer, bytes.length, at, atEnd ? 1 : 0, out);
        if (n === needMore || n === 0) {
          break;
        }
        if (n < 0) {
          throw new Error("walk failed: " + n);
        }
        const e = record(firstNumber + entries.length, base);
        if (e.code === 5) {
          trailingBytes = n;
        } else {
          entries.push(e);
        }
        at += n;
      }
      return {entries, used: at, trailingBytes};
    }

    // A whole section (header included; cut short when truncated).
    function decode(bytes) {
      put(bytes);
      const n = M._qv_decode(buffer, bytes.length, output, 65536);
      return n < 0 ? new Uint8Array(0) : M.HEAPU8.slice(output, output + n);
    }

    function details(bytes, number, offset) {
      put(bytes);
      const listing = text(M._qv_dump(buffer, bytes.length, number, offset));
      put(bytes);
      const count = M._qv_trace(buffer, bytes.length, trace, traceCapacity, output, fault);
      const stop = new Int32Array(M.HEAPU8.buffer, fault, 1)[0];
      const words = new Uint32Array(M.HEAPU8.buffer, trace, (Math.max(count, 0) + 1) * 7);
      const commands = [];
      for (let i = 0; i < count + (stop ? 1 : 0); ++i) {
        const w = words.subarray(i * 7, i * 7 + 7);
        commands.push({kind: kindNames[w[0]], position: w[1], bits: w[2], count: w[3],
                       offset: w[4], outputEnd: w[5] | 0, length: w[6] | 0, failed: i >= count});
      }
      const unpacked = bytes.length >= 10 ? (bytes[4] << 8) | bytes[5] : 0;
      return {listing, commands, fault: stop ? faultNames[stop] : null,
              output: M.HEAPU8.slice(output, output + unpacked)};
    }

    // The bytes the module's memory takes now (it grows, never shrinks).
    const memoryBytes = () => M.HEAPU8.length;

    return {walkSlice, decode, details, memoryBytes, sliceBytes, entryMax};
  }

  return {make};
})();

if (typeof module !== "undefined") {
  module.exports = quarnelCore;
}
