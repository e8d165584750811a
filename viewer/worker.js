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
// While held, the walk waits after each slice (scripts use it to look at
// the page halfway through a walk, whatever the machine's speed).
let held = false;
let release = null;
const gate = () => (held ? new Promise((go) => { release = go; }) : null);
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

async function walk(mine) {
  let base = 0;
  let number = 1;
  let trailingBytes = 0;
  const size = file.size;
  while (base < size) {
    const end = Math.min(size, base + core.sliceBytes + core.entryMax);
    const bytes = await readBytes(base, end);
    if (mine !== generation) {
      return;
    }
    const slice = core.walkSlice(bytes, base, end === size, number);
    for (const e of slice.entries) {
      addPlace(e.section.offset, e.size, e.code);
      delete e.header;  // the page has no use for it
    }
    number += slice.entries.length;
    trailingBytes = slice.trailingBytes;
    base += slice.used;
    postMessage({type: "progress", done: base, total: size, entries: slice.entries});
    if (slice.used === 0) {
      break;  // cannot happen: a slice always holds a whole entry
    }
    await gate();
    if (mine !== generation) {
      return;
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
    walked = false;
    return walk(generation);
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
