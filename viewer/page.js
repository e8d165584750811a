// The page: hands the chosen file to the worker, and shows what it finds as
// a map, a table and one section at a time. Everything from the file is put
// on the page as text (textContent), never as markup.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const statusColours = {
    "ok": "#0072b2", "checksum mismatch": "#f0e442", "damaged": "#d55e00",
    "truncated": "#cc79a7", "empty": "#009e73", "trailing bytes": "#222222",
  };
  // Table rows drawn at once; the totals count them all. A row costs the
  // browser about 18 kB of its own heap, so that more would outweigh the
  // columns of a million sections.
  const maxRows = 1000;

  const source = $("workerSource").textContent;
  const worker = new Worker(URL.createObjectURL(new Blob([source], {type: "text/javascript"})));
  const pending = new Map();
  let nextId = 1;
  let fileName = "";
  let fileSize = 0;
  let selected = 0;      // section number shown or chosen on the map; 0 for none
  let sortKey = "number";
  let sortUp = true;
  // The table shows maxRows rows of its order at a time, from firstRow on;
  // the buttons beside it page through the rest.
  let firstRow = 0;
  let tableDirty = false;

  const api = {state: "empty", trailingBytes: 0, error: null,
               decoded: (number) => ask({type: "decode", number}).then((v) => v || new Uint8Array(0))};
  // Built when read: a file of millions of sections keeps them as columns.
  Object.defineProperty(api, "sections", {
    enumerable: true,
    get: () => (api.state === "ready" ? Array.from({length: count}, (_, i) => sectionAt(i)) : []),
  });
  // Holds the walk after the next part of it the page is sent, or lets it
  // go on. Holding gives a promise that settles once the walk waits (or
  // has ended), so that a script sees the page with no part in flight.
  let walkWaits = false;
  let waiters = [];
  api.holdWalk = (held) => {
    worker.postMessage({type: "hold", held: Boolean(held)});
    if (!held) {
      walkWaits = false;
      return Promise.resolve();
    }
    return walkWaits || api.state !== "working" ? Promise.resolve()
      : new Promise((resolve) => waiters.push(resolve));
  };
  // Lets a held walk send one more part and wait again; a promise as above.
  api.stepWalk = () => {
    if (!walkWaits) return Promise.resolve();
    walkWaits = false;
    worker.postMessage({type: "step"});
    return new Promise((resolve) => waiters.push(resolve));
  };
  function walkStopped(waits) {
    walkWaits = waits;
    for (const resolve of waiters) resolve();
    waiters = [];
  }
  window.quarnelViewer = api;

  function ask(message) {
    const id = nextId++;
    return new Promise((resolve) => {
      pending.set(id, resolve);
      worker.postMessage(Object.assign({id}, message));
    });
  }

  // ---- Sections, column by column ----------------------------------------
  // Beside the fields of list --json, each section keeps the bytes it takes
  // in the file (for a truncated one, what is left), its room on the map.
  // Only the sections shown are made objects.
  const columnTypes = {
    offset: Float64Array, size: Float64Array, ch: Uint8Array, checksum: Uint8Array,
    computed: Int16Array, packed: Uint32Array, unpacked: Uint32Array, ratio: Float64Array,
    status: Uint8Array, fault: Uint8Array, unread: Float64Array, missing: Float64Array,
  };
  let col = {};
  let count = 0;
  let room = 0;
  const statusNames = [];  // the names met, in the order met; columns hold their index
  const faultNames = [null];
  let totals = {packed: 0, unpacked: 0, problems: 0};

  function nameIndex(names, name) {
    const i = names.indexOf(name);
    return i >= 0 ? i : names.push(name) - 1;
  }

  function clearSections() {
    col = {};
    count = 0;
    room = 0;
    firstRow = 0;
    totals = {packed: 0, unpacked: 0, problems: 0};
  }

  // Appends the sections of a part of the walk: rows of numbers as the
  // worker lays them out (rowFields per section; see worker.js).
  const rowFields = 12;
  function appendRows(rows, statuses, faults) {
    const n = rows.length / rowFields;
    if (count + n > room) {
      room = Math.max(1024, room * 2, count + n);
      for (const [key, Type] of Object.entries(columnTypes)) {
        const a = new Type(room);
        if (col[key]) a.set(col[key].subarray(0, count));
        col[key] = a;
      }
    }
    const status = statuses.map((name) => nameIndex(statusNames, name));
    const fault = faults.map((name) => nameIndex(faultNames, name));
    for (let k = 0, r = 0; k < n; ++k, r += rowFields) {
      const i = count++;
      col.offset[i] = rows[r];
      col.size[i] = rows[r + 1];
      col.ch[i] = rows[r + 2];
      col.checksum[i] = rows[r + 3];
      col.computed[i] = rows[r + 4];
      col.packed[i] = rows[r + 5];
      col.unpacked[i] = rows[r + 6];
      col.ratio[i] = rows[r + 7];
      col.status[i] = status[rows[r + 8]];
      col.fault[i] = fault[rows[r + 9]];
      col.unread[i] = rows[r + 10];
      col.missing[i] = rows[r + 11];
      totals.packed += rows[r + 5];
      totals.unpacked += rows[r + 6];
      if (statusNames[col.status[i]] !== "ok") totals.problems += 1;
    }
  }

  const orNull = (v) => (Number.isNaN(v) ? null : v);
  // Section i (from 0) with the fields of list --json, and nothing more.
  function sectionAt(i) {
    return {
      number: i + 1, offset: col.offset[i], ch: col.ch[i], checksum: col.checksum[i],
      computedChecksum: col.computed[i] < 0 ? null : col.computed[i],
      packedSize: col.packed[i], unpackedSize: col.unpacked[i], ratio: orNull(col.ratio[i]),
      status: statusNames[col.status[i]], fault: faultNames[col.fault[i]],
      unreadBytes: orNull(col.unread[i]), missingBytes: col.missing[i],
    };
  }

  worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === "progress") {
      const first = count;
      appendRows(m.rows, m.statuses, m.faults);
      paintCells(first, count);
      $("progress").value = m.total ? m.done / m.total : 1;
      $("summary").textContent = count + " sections, " + m.done + " of " + m.total + " bytes";
      scheduleDraw();
    } else if (m.type === "held") {
      walkStopped(true);
    } else if (m.type === "done") {
      api.trailingBytes = m.trailingBytes;
      api.state = "ready";
      $("progress").value = 1;
      $("summary").textContent = summaryText();
      scheduleDraw();
      walkStopped(false);
    } else if (m.type === "reply") {
      const resolve = pending.get(m.id);
      pending.delete(m.id);
      if (resolve) resolve(m.value);
    } else if (m.type === "error") {
      api.error = m.text;
      $("summary").textContent = "error: " + m.text;
    }
  };

  function summaryText() {
    const problems = totals.problems;
    return count + " sections, " + fileSize + " bytes; " +
      (problems ? problems + (problems === 1 ? " problem" : " problems") : "all ok") +
      (api.trailingBytes ? "; " + api.trailingBytes + " trailing bytes" : "");
  }

  function open(file) {
    if (!file) return;
    fileName = file.name;
    fileSize = file.size;
    clearSections();
    walkStopped(false);  // the walk before ends
    selected = 0;
    order = null;
    bodyShown = null;
    footShown = "";
    // The rows of the file before go at once, not at the next frame, so
    // that none of them can be clicked as a row of this file.
    $("table").tBodies[0].replaceWith(document.createElement("tbody"));
    api.state = "working";
    api.trailingBytes = 0;
    mapSize();
    clearCells();
    $("name").textContent = file.name;
    $("hint").hidden = true;
    $("mapPane").hidden = false;
    $("tablePane").hidden = false;
    $("sectionPane").hidden = true;
    $("progress").value = 0;
    worker.postMessage({type: "open", file});
    scheduleDraw();
  }

  $("file").addEventListener("change", (e) => open(e.target.files[0]));
  const drop = $("drop");
  drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("dragging"); });
  drop.addEventListener("dragleave", () => drop.classList.remove("dragging"));
  drop.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("dragging");
    open(e.dataTransfer.files[0]);
  });

  // ---- Legend and map ------------------------------------------------------

  for (const [name, colour] of Object.entries(statusColours)) {
    const li = document.createElement("li");
    li.textContent = name;
    li.style.setProperty("--swatch", colour);
    $("legend").append(li);
  }

  let drawQueued = false;
  function scheduleDraw() {
    tableDirty = true;
    if (drawQueued) return;
    drawQueued = true;
    requestAnimationFrame(() => {
      drawQueued = false;
      drawMap();
      if (tableDirty) drawTable();
    });
  }

  const rgbOf = (colour) => [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));

  // Pixel p of px in colour rgb: lighter for a well-packed section (low
  // ratio); ratio 1 and above, full colour. Written in place, as the map
  // draws every pixel each frame.
  function shadeInto(px, p, rgb, ratio) {
    const r = Number.isNaN(ratio) ? 1 : Math.min(1, Math.max(0, ratio));
    const k = 0.45 + 0.55 * r;
    px[p * 4] = Math.round(255 - (255 - rgb[0]) * k);
    px[p * 4 + 1] = Math.round(255 - (255 - rgb[1]) * k);
    px[p * 4 + 2] = Math.round(255 - (255 - rgb[2]) * k);
    px[p * 4 + 3] = 255;
  }

  const map = $("map");
  function mapSize() {
    const w = Math.max(100, Math.floor(map.clientWidth));
    const h = 120;
    if (map.width !== w || map.height !== h) { map.width = w; map.height = h; }
    return [w, h];
  }

  // Pixels are laid out row by row; a byte offset maps to a pixel index.
  function pixelOf(offset, cells) {
    return fileSize ? Math.floor(offset / fileSize * cells) : 0;
  }

  // Each pixel of the map shows one section of those that fall in it: the
  // worst, so that a small broken section among many sound ones still shows.
  const verdictRank = ["ok", "empty", "checksum mismatch", "truncated", "damaged"];
  const rankOf = (status) => { const r = verdictRank.indexOf(status); return r < 0 ? verdictRank.length : r; };
  let cells = {w: 0, h: 0, rank: new Int8Array(0), section: new Int32Array(0)};

  function clearCells() {
    const [w, h] = [map.width, map.height];
    cells = {w, h, rank: new Int8Array(w * h).fill(-1), section: new Int32Array(w * h)};
  }

  function span(i, n) {
    const from = pixelOf(col.offset[i], n);
    return [from, Math.min(n, Math.max(from + 1, pixelOf(col.offset[i] + col.size[i], n)))];
  }

  function paintCells(first, end) {
    const n = cells.rank.length;
    const ranks = statusNames.map(rankOf);
    for (let i = first; i < end; ++i) {
      const r = ranks[col.status[i]];
      const from = pixelOf(col.offset[i], n);
      const to = Math.min(n, Math.max(from + 1, pixelOf(col.offset[i] + col.size[i], n)));
      for (let p = from; p < to; ++p) {
        if (r > cells.rank[p]) { cells.rank[p] = r; cells.section[p] = i; }
      }
    }
  }

  let mapImage = null;
  function drawMap() {
    const [w, h] = mapSize();
    if (cells.w !== w || cells.h !== h) { clearCells(); paintCells(0, count); }
    const g = map.getContext("2d");
    // One image, kept while the map keeps its size: a frame makes no garbage.
    if (!mapImage || mapImage.width !== w || mapImage.height !== h) mapImage = g.createImageData(w, h);
    const image = mapImage;
    const px = image.data;
    const n = w * h;
    const trailingFrom = api.trailingBytes ? Math.max(0, pixelOf(fileSize - api.trailingBytes, n)) : n;
    const trailing = rgbOf(statusColours["trailing bytes"]);
    const white = [255, 255, 255];
    const hues = statusNames.map((name) => rgbOf(statusColours[name] || "#888888"));
    for (let p = 0; p < n; ++p) {
      if (p >= trailingFrom) shadeInto(px, p, trailing, 1);
      else if (cells.rank[p] >= 0) {
        const i = cells.section[p];
        shadeInto(px, p, hues[col.status[i]], col.ratio[i]);
      } else shadeInto(px, p, white, 1);
    }
    g.putImageData(image, 0, 0);
    if (selected && selected <= count) {
      const [from, to] = span(selected - 1, n);
      g.strokeStyle = "#000";
      g.lineWidth = 2;
      const y0 = Math.floor(from / w), y1 = Math.floor((to - 1) / w);
      if (y0 === y1) g.strokeRect((from % w) - 1, y0 - 1, to - from + 2, 3);
      else g.strokeRect(0, y0 - 1, w, y1 - y0 + 3);
    }
  }

  function sectionAtPixel(event) {
    const [w, h] = mapSize();
    const r = map.getBoundingClientRect();
    const x = Math.floor((event.clientX - r.left) / r.width * w);
    const y = Math.floor((event.clientY - r.top) / r.height * h);
    const offset = (y * w + x + 0.5) / (w * h) * fileSize;
    let lo = 0, hi = count - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (col.offset[mid] <= offset) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found >= 0 && offset < col.offset[found] + col.size[found] + fileSize / (w * h)
      ? sectionAt(found) : null;
  }

  function headerText(s) {
    return "section " + s.number + " at offset " + s.offset + "\n" +
      "CH " + s.ch + "  checksum " + hex2(s.checksum) +
      "  computed " + (s.computedChecksum === null ? "-" : hex2(s.computedChecksum)) + "\n" +
      "packed " + s.packedSize + "  unpacked " + s.unpackedSize +
      "  ratio " + (s.ratio === null ? "-" : s.ratio.toFixed(3)) + "\n" +
      "status " + s.status + (s.fault ? " (" + s.fault + ")" : "") +
      (s.missingBytes ? "\n" + s.missingBytes + " data bytes missing" : "");
  }

  map.addEventListener("mousemove", (e) => {
    const s = sectionAtPixel(e);
    const tip = $("tip");
    if (!s) { tip.hidden = true; return; }
    tip.textContent = headerText(s);
    tip.style.left = Math.min(e.clientX + 14, innerWidth - 260) + "px";
    tip.style.top = (e.clientY + 14) + "px";
    tip.hidden = false;
  });
  map.addEventListener("mouseleave", () => { $("tip").hidden = true; });
  map.addEventListener("click", (e) => { const s = sectionAtPixel(e); if (s) openSection(s.number); });
  map.addEventListener("keydown", (e) => {
    if (!count) return;
    const step = {ArrowRight: 1, ArrowDown: 10, ArrowLeft: -1, ArrowUp: -10, Home: -1e12, End: 1e12}[e.key];
    if (step) {
      e.preventDefault();
      // With none chosen yet the cursor sits before the first section, so
      // that End goes to the last and the right arrow to the first.
      selected = Math.min(count, Math.max(1, selected + step));
      $("summary").textContent = headerText(sectionAt(selected - 1)).replace(/\n/g, "; ");
      scheduleDraw();
    } else if (e.key === "Enter" && selected) {
      openSection(selected);
    }
  });
  addEventListener("resize", scheduleDraw);

  // ---- Table ---------------------------------------------------------------

  const hex2 = (v) => "0x" + v.toString(16).padStart(2, "0");
  const columns = [
    ["section", "number", (s) => String(s.number)],
    ["offset", "offset", (s) => String(s.offset)],
    ["CH", "ch", (s) => String(s.ch)],
    ["checksum", "checksum", (s) => hex2(s.checksum)],
    ["computed", "computedChecksum", (s) => s.computedChecksum === null ? "-" : hex2(s.computedChecksum)],
    ["packed", "packedSize", (s) => String(s.packedSize)],
    ["unpacked", "unpackedSize", (s) => String(s.unpackedSize)],
    ["ratio", "ratio", (s) => s.ratio === null ? "-" : s.ratio.toFixed(3)],
    ["status", "status", (s) => s.status],
  ];

  const headRow = document.createElement("tr");
  for (const [title, key] of columns) {
    const th = document.createElement("th");
    th.textContent = title;
    th.tabIndex = 0;
    th.setAttribute("aria-sort", "none");
    const sortBy = () => {
      sortUp = sortKey === key ? !sortUp : true;
      sortKey = key;
      firstRow = 0;
      drawTable();
    };
    th.addEventListener("click", sortBy);
    th.addEventListener("keydown", (e) => { if (e.key === "Enter" || e.key === " ") { e.preventDefault(); sortBy(); } });
    headRow.append(th);
  }
  $("table").tHead.append(headRow);

  // The sort key of section i; none (null) sorts before every value.
  const sortValue = {
    number: (i) => i, offset: (i) => col.offset[i], ch: (i) => col.ch[i],
    checksum: (i) => col.checksum[i], computedChecksum: (i) => col.computed[i],
    packedSize: (i) => col.packed[i], unpackedSize: (i) => col.unpacked[i],
    ratio: (i) => (Number.isNaN(col.ratio[i]) ? -Infinity : col.ratio[i]),
    status: (i) => statusNames[col.status[i]],
  };

  // Sections by their key, up or down; equal keys in file order whichever
  // way, so that an order is the same however its rows arrived.
  function comparer(key, up) {
    const value = sortValue[key];
    return (a, b) => {
      const x = value(a), y = value(b);
      return x === y ? a - b : (x < y) === up ? -1 : 1;
    };
  }

  // The table's order of sections (from 0) other than file order, for the
  // first `count` sections. Those that arrive later are sorted alone and
  // merged in from the back, so that a frame of the walk costs the sort of
  // its new rows and one pass, not a sort of all of them.
  let order = null;  // {key, up, rows: Uint32Array (room to grow), count}

  // Brings the order up to date with the sections seen; gives the first
  // place in it that changed (its length when none did).
  function updateOrder() {
    if (!order || order.key !== sortKey || order.up !== sortUp) {
      order = {key: sortKey, up: sortUp, rows: new Uint32Array(count), count: 0};
    }
    const have = order.count;
    if (count === have) return have;
    if (order.rows.length < count) {
      const grown = new Uint32Array(Math.max(count, order.rows.length * 2));
      grown.set(order.rows.subarray(0, have));
      order.rows = grown;
    }
    const compare = comparer(sortKey, sortUp);
    const fresh = new Uint32Array(count - have).map((_, k) => have + k).sort(compare);
    const rows = order.rows;
    let i = have - 1, j = fresh.length - 1, w = count - 1;
    while (j >= 0) {
      rows[w--] = i >= 0 && compare(rows[i], fresh[j]) > 0 ? rows[i--] : fresh[j--];
    }
    order.count = count;
    return i + 1;
  }

  // The sections of the rows from firstRow on (at most maxRows), in the
  // table's order, and the first of them that changed since the rows were
  // last given (as an index among them).
  function rowsInOrder(shownBefore) {
    const end = Math.min(count, firstRow + maxRows);
    const n = Math.max(0, end - firstRow);
    if (sortKey === "number" && sortUp) {
      return {rows: Array.from({length: n}, (_, i) => firstRow + i), changedFrom: shownBefore};
    }
    const changedFrom = Math.max(0, updateOrder() - firstRow);
    return {rows: Array.from(order.rows.subarray(firstRow, end)), changedFrom};
  }

  // What the table's body shows: {key, up, length}; its rows are made anew
  // only when the order changes among them.
  let bodyShown = null;

  function cellRow(cells, swatch) {
    const tr = document.createElement("tr");
    cells.forEach((text, i) => {
      const td = document.createElement("td");
      if (swatch && i === cells.length - 1) {
        const box = document.createElement("span");
        box.className = "status-swatch";
        box.style.background = swatch;
        td.append(box);
      }
      td.append(document.createTextNode(text));
      tr.append(td);
    });
    return tr;
  }

  function drawTable() {
    tableDirty = false;
    for (const th of headRow.children) th.setAttribute("aria-sort", "none");
    const sorted = headRow.children[columns.findIndex((c) => c[1] === sortKey)];
    sorted.setAttribute("aria-sort", sortUp ? "ascending" : "descending");
    const same = bodyShown && bodyShown.key === sortKey && bodyShown.up === sortUp &&
      bodyShown.first === firstRow;
    const before = same ? bodyShown.length : 0;
    const {rows, changedFrom} = rowsInOrder(before);
    if (!same || changedFrom < rows.length || rows.length !== before) drawBody(rows);
    bodyShown = {key: sortKey, up: sortUp, length: rows.length, first: firstRow};
    drawFoot();
    $("tableNote").textContent = count > maxRows
      ? "rows " + (firstRow + 1) + "-" + (firstRow + rows.length) + " of " + count + " in this order" : "";
    $("rowsBack").hidden = $("rowsOn").hidden = count <= maxRows;
    $("rowsBack").disabled = firstRow === 0;
    $("rowsOn").disabled = firstRow + maxRows >= count;
  }

  function pageRows(step) {
    const last = Math.max(0, Math.floor((count - 1) / maxRows) * maxRows);
    firstRow = Math.min(last, Math.max(0, firstRow + step * maxRows));
    drawTable();
  }
  $("rowsBack").addEventListener("click", () => pageRows(-1));
  $("rowsOn").addEventListener("click", () => pageRows(1));

  function drawBody(rows) {
    const body = document.createElement("tbody");
    for (const i of rows) {
      const s = sectionAt(i);
      const tr = cellRow(columns.map((c) => c[2](s)), statusColours[s.status]);
      tr.tabIndex = 0;
      if (s.status !== "ok") tr.className = "problem";
      tr.addEventListener("click", () => openSection(s.number));
      tr.addEventListener("keydown", (e) => {
        if (e.key === "Enter") openSection(s.number);
        else if (e.key === "ArrowDown" && tr.nextSibling) { e.preventDefault(); tr.nextSibling.focus(); }
        else if (e.key === "ArrowUp" && tr.previousSibling) { e.preventDefault(); tr.previousSibling.focus(); }
      });
      body.append(tr);
    }
    $("table").tBodies[0].replaceWith(body);
  }

  // The totals, once the walk is done. While it goes on (the summary above
  // counts), the foot stays as it is: a change in it lays out the whole
  // table again, and a frame of the walk would leave all its rows' layout
  // behind as garbage.
  let footShown = "";
  function drawFoot() {
    const shownNow = api.state === "ready" ? "ready" : "working";
    if (shownNow === footShown) return;
    footShown = shownNow;
    const {packed, unpacked} = totals;
    const problems = totals.problems +
      (api.state === "ready" && (api.trailingBytes || !count) ? 1 : 0);
    const foot = document.createElement("tfoot");
    foot.append(cellRow(api.state !== "ready" ? ["total", "", "", "", "", "", "", "", "walking…"]
      : ["total", "", "", "", "", String(packed), String(unpacked),
         unpacked ? (packed / unpacked).toFixed(3) : "-",
         problems ? problems + (problems === 1 ? " problem" : " problems") : "ok"]));
    if (api.trailingBytes) {
      const tr = document.createElement("tr");
      const td = document.createElement("td");
      td.colSpan = columns.length;
      td.textContent = "trailing bytes: " + api.trailingBytes + " (too few for a section header; not walked)";
      tr.append(td);
      foot.append(tr);
    }
    $("table").tFoot.replaceWith(foot);
  }

  // ---- Saving --------------------------------------------------------------

  function save(blob, name) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }
  const stem = () => fileName.replace(/\.[^.]*$/, "") || "section";
  $("saveJoined").addEventListener("click", async () => {
    const blob = await ask({type: "joined"});
    if (blob) save(blob, stem() + ".out");
  });
  $("saveSection").addEventListener("click", async () => {
    if (!selected) return;
    const bytes = await api.decoded(selected);
    save(new Blob([bytes]), stem() + "-" + selected + ".bin");
  });

  // ---- One section ---------------------------------------------------------

  $("closeSection").addEventListener("click", closeSection);
  addEventListener("keydown", (e) => { if (e.key === "Escape") closeSection(); });
  function closeSection() {
    $("sectionPane").hidden = true;
    map.focus();
  }

  const headerFields = [
    "CH", "checksum", "unused", "unused", "unpacked (hi)", "unpacked (lo)",
    "unused", "unused", "packed (hi)", "packed (lo)"];

  function showHeader(s, bytes) {
    const t = $("headerBytes");
    t.replaceChildren();
    const rows = [["byte", (i) => String(i)], ["hex", (i) => bytes[i] === undefined ? "" : bytes[i].toString(16).padStart(2, "0")],
                  ["field", (i) => headerFields[i]]];
    for (const [title, cell] of rows) {
      const tr = document.createElement("tr");
      const th = document.createElement("th");
      th.textContent = title;
      tr.append(th);
      for (let i = 0; i < 10; ++i) {
        const td = document.createElement("td");
        td.textContent = cell(i);
        tr.append(td);
      }
      t.append(tr);
    }
    const tr = document.createElement("tr");
    const td = document.createElement("td");
    td.colSpan = 11;
    td.textContent = headerText(s).replace(/\n/g, "; ");
    tr.append(td);
    t.append(tr);
  }

  const printable = (b) => b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : ".";
  let view = null;  // the open section: {commands, byteCommand, hexCells, textCells, lines}

  async function openSection(number) {
    if (!(number >= 1 && number <= count)) return;
    const s = sectionAt(number - 1);
    selected = number;
    scheduleDraw();
    const d = await ask({type: "details", number});
    if (!d || selected !== number) return;
    $("sectionTitle").textContent = "Section " + number + " — " + s.status + (s.fault ? " (" + s.fault + ")" : "");
    showHeader(s, d.headerBytes);
    showBytes(d);
    $("sectionPane").hidden = false;
    $("hex").focus();
    $("sectionPane").scrollIntoView({block: "start"});
  }

  function showBytes(d) {
    const out = d.output;
    const byteCommand = new Int32Array(out.length).fill(-1);
    d.commands.forEach((c, i) => {
      if (c.failed) return;
      for (let j = c.outputEnd - c.length; j < c.outputEnd; ++j) byteCommand[j] = i;
    });
    const hex = $("hex");
    hex.replaceChildren();
    const hexCells = [], textCells = [];
    const frag = document.createDocumentFragment();
    for (let row = 0; row < out.length; row += 16) {
      frag.append(document.createTextNode(row.toString(16).padStart(6, "0") + "  "));
      const texts = [];
      for (let k = 0; k < 16; ++k) {
        const j = row + k;
        if (j >= out.length) { frag.append(document.createTextNode("   ")); continue; }
        const a = document.createElement("span");
        const b = document.createElement("span");
        a.className = b.className = "b";
        a.textContent = out[j].toString(16).padStart(2, "0");
        b.textContent = printable(out[j]);
        a.dataset.i = b.dataset.i = j;
        const c = d.commands[byteCommand[j]];
        if (c) {
          const cost = c.bits / c.length;  // stream bits per byte produced
          const colour = c.kind.endsWith("lit") ? "var(--lit)" : "var(--cpy)";
          a.style.background = b.style.background =
            "rgba(" + colour + "," + Math.min(0.9, 0.08 + cost / 14).toFixed(2) + ")";
        }
        hexCells.push(a);
        textCells.push(b);
        frag.append(a, document.createTextNode(" "));
        texts.push(b);
      }
      frag.append(document.createTextNode(" "), ...texts, document.createTextNode("\n"));
    }
    hex.append(frag);

    // The listing: one line per line of the dump; command i is the line
    // after the section, header and spare lines.
    const listing = $("listing");
    listing.replaceChildren();
    const lines = d.listing.replace(/\n$/, "").split("\n").map((text) => {
      const div = document.createElement("div");
      div.textContent = text;
      listing.append(div);
      return div;
    });
    const firstCommand = lines.findIndex((l, i) => i >= 2 && !/^  (spare|#)/.test(l.textContent));
    const commandLine = (i) => firstCommand >= 0 ? lines[firstCommand + i] : undefined;
    d.commands.forEach((c, i) => {
      const line = commandLine(i);
      if (!line || c.failed) return;
      line.className = "cmd";
      line.tabIndex = -1;  // Enter on a byte moves the focus here
      const follow = () => mark(c.outputEnd - 1, true);
      line.addEventListener("click", follow);
      line.addEventListener("keydown", (e) => {
        if (e.key !== "Enter") return;
        e.preventDefault();
        follow();
        $("hex").focus();
      });
    });
    view = {d, byteCommand, hexCells, textCells, commandLine, marked: [], cursor: -1};
  }

  // Marks byte j, its command's line and (for a copy) the bytes it came from.
  function mark(j, scrollHex) {
    if (!view) return;
    view.cursor = j;
    for (const el of view.marked) el.classList.remove("sel", "src", "on");
    view.marked = [];
    const add = (el, cls) => { if (el) { el.classList.add(cls); view.marked.push(el); } };
    add(view.hexCells[j], "sel");
    add(view.textCells[j], "sel");
    const i = view.byteCommand[j];
    const c = view.d.commands[i];
    if (!c) return;
    const line = view.commandLine(i);
    add(line, "on");
    if (line) line.scrollIntoView({block: "nearest"});
    if (!c.kind.endsWith("lit")) {
      for (let k = c.outputEnd - c.length; k < c.outputEnd; ++k) {
        add(view.hexCells[k + c.offset + 1], "src");
        add(view.textCells[k + c.offset + 1], "src");
      }
    }
    if (scrollHex && view.hexCells[j]) view.hexCells[j].scrollIntoView({block: "nearest"});
  }

  const hexBox = $("hex");
  hexBox.addEventListener("mouseover", (e) => {
    if (e.target.dataset && e.target.dataset.i !== undefined) mark(Number(e.target.dataset.i), false);
  });
  hexBox.addEventListener("click", (e) => {
    if (e.target.dataset && e.target.dataset.i !== undefined) mark(Number(e.target.dataset.i), false);
  });
  // The keyboard's cursor byte: arrows move it by a byte or a row of 16,
  // Home and End go to the ends; it is marked as a pointed-at byte is.
  // Enter moves the focus to its command's line in the listing.
  hexBox.addEventListener("keydown", (e) => {
    if (!view || !view.hexCells.length) return;
    const last = view.hexCells.length - 1;
    const step = {ArrowRight: 1, ArrowLeft: -1, ArrowDown: 16, ArrowUp: -16, Home: -Infinity, End: Infinity}[e.key];
    if (step !== undefined) {
      e.preventDefault();
      const j = view.cursor < 0 ? (step === Infinity ? last : 0) : view.cursor + step;
      mark(Math.min(last, Math.max(0, j)), true);
    } else if (e.key === "Enter" && view.cursor >= 0) {
      e.preventDefault();
      const line = view.commandLine(view.byteCommand[view.cursor]);
      if (line && line.tabIndex === -1) line.focus();
    }
  });
})();
