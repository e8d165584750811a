// The page's worker: walks the chosen file a slice at a time, so that
// memory stays bounded and the page stays free, and answers requests for
// one section's bytes, its details, or the sound sections joined.
"use strict";

let core = null;
let file = null;
// Per section, in columns that grow by doubling: its offset, the bytes it
// takes in the file and its status code.
let places = {count: 0, offset: new Float64Array(0), size: new Float64Array(0), code: new Uint8Array(0)};
let walked = false;
let generation = 0;
// Sections handed to the page in one message at most: a slice of tiny
// sections is walked and sent in parts, so that neither side holds a
// slice's worth of objects at once.
const batchEntries = 16384;
// While held, the walk waits after each part it sends (scripts use it to
// look at the page halfway through a walk, whatever the machine's speed);
// it says so to the page when it begins to wait.
let held = false;
let release = null;
function gate() {
  if (!held) {
    return null;
  }
  postMessage({type: "held"});
  return new Promise((go) => { release = go; });
}
const coreReady = QuarnelCodec().then((M) => { core = quarnelCore.make(M); });

async function readBytes(from, to) {
  return new Uint8Array(await file.slice(from, to).arrayBuffer());
}

function addPlace(offset, size, code) {
  const i = places.count;
  if (i === places.code.length) {
    const room = Math.max(1024, i * 2);
    for (const key of ["offset", "size", "code"]) {
      const grown = new places[key].constructor(room);
      grown.set(places[key]);
      places[key] = grown;
    }
  }
  places.offset[i] = offset;
  places.size[i] = size;
  places.code[i] = code;
  places.count = i + 1;
}

// A part's sections go to the page as one buffer of numbers, moved rather
// than copied, a row of rowFields per section: offset, bytes taken in the
// file, CH, checksum, computed checksum (-1 for none), packed, unpacked,
// ratio (NaN for none), status and fault (indices into the names sent
// along), unread bytes (NaN for none), missing bytes.
const rowFields = 12;
let statusList = [];
let faultList = [null];

function nameIndex(names, name) {
  const i = names.indexOf(name);
  return i >= 0 ? i : names.push(name) - 1;
}

function rowsOf(entries) {
  const rows = new Float64Array(entries.length * rowFields);
  entries.forEach((e, k) => {
    const s = e.section;
    rows.set([s.offset, e.size, s.ch, s.checksum, s.computedChecksum === null ? -1 : s.computedChecksum,
              s.packedSize, s.unpackedSize, s.ratio === null ? NaN : s.ratio,
              nameIndex(statusList, s.status), nameIndex(faultList, s.fault),
              s.unreadBytes === null ? NaN : s.unreadBytes, s.missingBytes], k * rowFields);
  });
  return rows;
}

// Lets messages in (a hold, a request for a section) between two parts of
// one slice.
const turn = () => new Promise((go) => setTimeout(go, 0));

async function walk(mine) {
  let base = 0;
  let number = 1;
  let trailingBytes = 0;
  const size = file.size;
  while (base < size) {
    const end = Math.min(size, base + core.sliceBytes + core.entryMax);
    let bytes = await readBytes(base, end);
    if (mine !== generation) {
      return;
    }
    const from = base;
    // The slice in parts of at most batchEntries sections; the entry a
    // part stops short of begins the next part, or the next slice.
    for (;;) {
      const part = core.walkSlice(bytes, base, end === size, number, batchEntries);
      if (part.used === 0) {
        break;
      }
      for (const e of part.entries) {
        addPlace(e.section.offset, e.size, e.code);
      }
      number += part.entries.length;
      trailingBytes += part.trailingBytes;
      base += part.used;
      bytes = bytes.subarray(part.used);
      const rows = rowsOf(part.entries);
      postMessage({type: "progress", done: base, total: size, rows, statuses: statusList,
                   faults: faultList}, [rows.buffer]);
      await (gate() || turn());
      if (mine !== generation) {
        return;
      }
      if (part.entries.length < batchEntries) {
        break;
      }
    }
    if (base === from) {
      break;  // cannot happen: a slice always holds a whole entry
    }
    // Its bytes are in the codec's memory now: the slice's buffer is let go
    // at once rather than when the collector next runs, so that slices read
    // quickly do not pile up.
    if (bytes.buffer.transfer) {
      bytes.buffer.transfer(0);
    }
  }
  walked = true;
  postMessage({type: "done", trailingBytes, total: size});
}

async function sectionBytes(number) {
  if (!(number >= 1 && number <= places.count)) {
    return null;
  }
  const offset = places.offset[number - 1];
  return readBytes(offset, offset + places.size[number - 1]);
}

// The decoded bytes of the sections in file order up to the first that is
// not ok, as extract -c writes them; kept as parts of a Blob.
async function joined() {
  const parts = [];
  for (let n = 1; n <= places.count && places.code[n - 1] === 0; ++n) {
    parts.push(core.decode(await sectionBytes(n)));
  }
  return new Blob(parts, {type: "application/octet-stream"});
}

async function answer(m) {
  await coreReady;
  if (m.type === "open") {
    generation += 1;
    if (release) {
      release();  // the walk held for the file before ends
      release = null;
    }
    file = m.file;
    places = {count: 0, offset: new Float64Array(0), size: new Float64Array(0), code: new Uint8Array(0)};
    statusList = [];
    faultList = [null];
    walked = false;
    return walk(generation);
  }
  if (m.type === "step") {
    if (release) {
      release();  // held still: the walk waits again after one part
      release = null;
    }
    return;
  }
  if (m.type === "hold") {
    held = m.held;
    if (!held && release) {
      release();
      release = null;
    }
    return;
  }
  if (m.type === "decode") {
    const bytes = await sectionBytes(m.number);
    const out = bytes ? core.decode(bytes) : null;
    postMessage({type: "reply", id: m.id, value: out}, out ? [out.buffer] : []);
  } else if (m.type === "details") {
    const bytes = await sectionBytes(m.number);
    const value = bytes ? core.details(bytes, m.number, places.offset[m.number - 1]) : null;
    if (value) {
      value.headerBytes = Array.from(bytes.subarray(0, 10));
    }
    postMessage({type: "reply", id: m.id, value});
  } else if (m.type === "joined") {
    postMessage({type: "reply", id: m.id, value: walked ? await joined() : null});
  }
}

onmessage = (event) => {
  answer(event.data).catch((error) => postMessage({type: "error", text: String(error)}));
};
