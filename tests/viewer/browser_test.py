#!/usr/bin/env python3
"""The viewer page in a real browser: headless chromium, driven through its
DevTools protocol over a pipe, opens the page from file:// and loads the
sample, a damaged file, a truncated one, a random one (named with markup)
a 200 MB one and one of a million tiny sections. For each the page's sections must be those of
`quarnel-pack list --json`, decoded(n) the bytes `extract` writes, and no
request may leave the page. The sample's and the damaged file's downloads
must be the bytes `extract` and `extract -c` write, and the sample's bytes
are walked by keyboard. The large file's walk is held halfway, and the
page must answer scripts and open a section meanwhile; then it is walked
a part at a time, and the page's memory (the page's and the worker's heaps,
as the DevTools protocol counts them, and the codec's WebAssembly memory)
measured after each part must stay far below the file's size, and what
stays per section after the walk within a bound. The table sorted by each
of several columns, while a file is walked and when it is done, must show
the rows of a full sort. A screenshot of each is saved in the artifact
directory, and the memory figures in memory.json there.

Usage: browser_test.py QUARNEL_PACK PAGE ARTIFACT_DIR
The browser is $CHROMIUM, or chromium on PATH.
"""
import base64
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

pack, page, artifacts = sys.argv[1:4]
page = os.path.abspath(page)
os.makedirs(artifacts, exist_ok=True)
# Bounds on waiting for a state the page reaches on its own; generous, as
# they only end a run that went wrong.
WAIT_SECONDS = 600


class Browser:
    """One chromium process; messages go over the pipe on fds 3 and 4."""

    def __init__(self, profile):
        binary = os.environ.get("CHROMIUM") or shutil.which("chromium")
        if not binary:
            sys.exit("chromium not found: set CHROMIUM or put it on PATH")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--remote-debugging-pipe", "--window-size=1280,900",
                 "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")

        def fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen([binary, *flags, "about:blank"], preexec_fn=fds,
                                        pass_fds=(3, 4), stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(artifacts, "chromium.log"), "w"))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 1
        self.events = []

    def read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                sys.exit("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, session=None, **params):
        message_id = self.next_id
        self.next_id += 1
        message = {"id": message_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read_message()
            if reply.get("id") == message_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)
            self.on_event(reply)

    def on_event(self, event):
        # A worker started by the page: watch its requests too.
        if event.get("method") == "Target.attachedToTarget":
            session = event["params"]["sessionId"]
            self.pending_sessions.append(session)
            if event["params"]["targetInfo"]["type"] == "worker":
                self.workers.append(session)

    pending_sessions = []
    workers = []

    def close(self):
        try:
            self.send("Browser.close")
        except (RuntimeError, SystemExit, OSError):
            pass
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Page:
    def __init__(self, browser):
        self.b = browser
        target = browser.send("Target.createTarget", url="about:blank")["targetId"]
        self.session = browser.send("Target.attachToTarget", targetId=target,
                                    flatten=True)["sessionId"]
        self.call("Network.enable")
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Target.setAutoAttach", autoAttach=True, waitForDebuggerOnStart=False,
                  flatten=True)

    def call(self, method, **params):
        result = self.b.send(method, self.session, **params)
        while self.b.pending_sessions:  # workers: requests and errors seen too
            session = self.b.pending_sessions.pop()
            self.b.send("Network.enable", session)
            self.b.send("Runtime.enable", session)
        return result

    def eval(self, expression, wait=False):
        r = self.call("Runtime.evaluate", expression=expression, awaitPromise=wait,
                      returnByValue=True)
        if "exceptionDetails" in r:
            raise RuntimeError("%s: %s" % (expression, r["exceptionDetails"]))
        return r["result"].get("value")

    def poll(self, expression, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if self.eval(expression):
                return
            time.sleep(0.05)
        raise RuntimeError("the page never reached: " + what)

    def load(self, path):
        # Emptied first: choosing the file the input holds already changes nothing.
        self.eval("document.getElementById('file').value = ''")
        document = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", nodeId=document, selector="#file")["nodeId"]
        self.call("DOM.setFileInputFiles", nodeId=node, files=[os.path.abspath(path)])

    def key(self, name):
        codes = {"ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39, "ArrowDown": 40,
                 "Home": 36, "End": 35, "Enter": 13}
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=name, code=name,
                      windowsVirtualKeyCode=codes[name])

    def save(self, button, folder):
        """Clicks a save button; the name the page gave the download and the
        bytes the browser wrote."""
        seen = len(self.b.events)
        self.eval("document.getElementById(%s).click()" % json.dumps(button))
        deadline = time.monotonic() + WAIT_SECONDS
        begun = None
        while time.monotonic() < deadline:
            for e in self.b.events[seen:]:
                params = e.get("params", {})
                if e.get("method") == "Browser.downloadWillBegin":
                    begun = params
                elif (begun and e.get("method") == "Browser.downloadProgress"
                      and params.get("guid") == begun["guid"]):
                    if params["state"] == "completed":
                        with open(os.path.join(folder, begun["guid"]), "rb") as f:
                            return begun["suggestedFilename"], f.read()
                    if params["state"] == "canceled":
                        raise RuntimeError("the download of %s was canceled" % button)
            time.sleep(0.05)
            self.call("Runtime.evaluate", expression="0")  # lets events in
        raise RuntimeError("the download of %s never completed" % button)

    def screenshot(self, name):
        data = self.call("Page.captureScreenshot", format="png", captureBeyondViewport=False)["data"]
        with open(os.path.join(artifacts, name + ".png"), "wb") as f:
            f.write(base64.b64decode(data))


def run(*args):
    return subprocess.run(args, capture_output=True, check=False)


def listed(path):
    return json.loads(run(pack, "list", "--json", "--", path).stdout)["files"][0]


def extracted(path, numbers, scratch):
    """Each chosen section's bytes as extract --keep-broken writes them."""
    out = tempfile.mkdtemp(dir=scratch)
    run(pack, "extract", "--keep-broken", "-C", out, "-s", ",".join(map(str, numbers)), "--", path)
    got = {}
    for name in os.listdir(out):
        with open(os.path.join(out, name), "rb") as f:
            got[int(name.rsplit("-", 1)[1].split(".")[0])] = f.read()
    return got


def fixtures(scratch):
    sample_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../samples/sample.dat")
    with open(sample_path, "rb") as f:
        sample = f.read()
    made = {"sample": sample_path}

    def write(name, data):
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    # The first change to the second section's data that leaves it damaged.
    for at in range(36, len(sample)):
        data = bytearray(sample)
        data[at] ^= 0xFF
        path = write("damaged.dat", bytes(data))
        if any(s["status"] == "damaged" for s in listed(path)["sections"]):
            made["damaged"] = path
            break
    made["truncated"] = write("truncated.dat", sample[:-5])
    state = 7
    noise = bytearray()
    for _ in range(5000):
        state = (state * 1103515245 + 12345) % 2**31
        noise.append(state >> 16 & 0xFF)
    # A name and bytes with markup in them, and trailing bytes at the end.
    made["random"] = write("<b id=markup>x&amp;.dat", sample + b"<img src=x onerror=alert(1)>"
                           + bytes(noise) + b"<b>")
    # 200 MB: the sample and a section of noise, over and over.
    block = sample + bytes(noise[:4000])
    unit = run(pack, "create", "-q", os.path.join(scratch, "unit.dat"), write("unit", block))
    if unit.returncode != 0:
        sys.exit("create failed: " + unit.stderr.decode())
    with open(os.path.join(scratch, "unit.dat"), "rb") as f:
        section = f.read()
    big = sample + section
    path = os.path.join(scratch, "large.dat")
    with open(path, "wb") as f:
        for _ in range((200 << 20) // len(big) + 1):
            f.write(big)
    made["large"] = path
    # A million sections of one byte each, 12 bytes in the file.
    tiny = run(pack, "create", "-q", os.path.join(scratch, "tiny.dat"), write("tiny", b"a"))
    if tiny.returncode != 0:
        sys.exit("create failed: " + tiny.stderr.decode())
    with open(os.path.join(scratch, "tiny.dat"), "rb") as f:
        made["many"] = write("many.dat", f.read() * 1000000)
    return made


def sorting_fixture(scratch):
    """About 40,000 sections of 48 kinds (their lengths, bytes and packing
    differ) in a scrambled order, one in eight with its CH, checksum or a
    data byte changed: a walk of three parts, and ties in every column."""
    state = 99

    def rand():
        nonlocal state
        state = (state * 1103515245 + 12345) % 2**31
        return state >> 16

    inputs = []
    for k in range(48):
        n = 1 + rand() % 300
        data = [bytes(rand() & 0xFF for _ in range(n)), (b"abc%d " % k) * (n // 5 + 1),
                bytes([k]) * n][k % 3]
        inputs.append(os.path.join(scratch, "unit%d" % k))
        with open(inputs[-1], "wb") as f:
            f.write(data)
    units = os.path.join(scratch, "units.dat")
    made = run(pack, "create", "-q", units, *inputs)
    if made.returncode != 0:
        sys.exit("create failed: " + made.stderr.decode())
    with open(units, "rb") as f:
        data = f.read()
    starts = [s["offset"] for s in listed(units)["sections"]] + [len(data)]
    path = os.path.join(scratch, "sorting.dat")
    with open(path, "wb") as out:
        for _ in range(40000):
            k = rand() % 48
            piece = bytearray(data[starts[k]:starts[k + 1]])
            change = rand() % 24
            if change < 3 and len(piece) > 10:
                piece[[0, 1, 10 + rand() % max(1, len(piece) - 10)][change]] ^= 0x21
            out.write(piece)
    return path


# Columns to sort by, each way; the expected order is list --json's
# sections sorted by the field, equal values in file order.
SORT_CASES = [
    ("packed", "ascending", lambda s: s["packedSize"]),
    ("ratio", "descending", lambda s: -math.inf if s["ratio"] is None else s["ratio"]),
    ("status", "ascending", lambda s: s["status"]),
    ("computed", "descending", lambda s: -1 if s["computedChecksum"] is None else s["computedChecksum"]),
    ("checksum", "ascending", lambda s: s["checksum"]),
    ("unpacked", "descending", lambda s: s["unpackedSize"]),
]
TABLE_ROWS = 1000  # the rows the table shows at once
BATCH_SECTIONS = 16384  # the sections the walk hands over at most in one part


def sort_table(p, title, way):
    """Clicks the column's title until the table is sorted that way."""
    th = ("Array.from(document.querySelectorAll('#table thead th')).find((t) => t.textContent === %s)"
          % json.dumps(title))
    for _ in range(3):
        if p.eval(th + ".getAttribute('aria-sort')") == way:
            return
        p.eval(th + ".click()")
    raise RuntimeError("the table could not be sorted by %s, %s" % (title, way))


def shown_rows(p):
    """After two frames (the page draws once a frame): the count of sections
    the page has, and the section numbers of the table's rows in order."""
    p.eval("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))", wait=True)
    return json.loads(p.eval(
        "JSON.stringify([parseInt(document.getElementById('summary').textContent, 10), "
        "Array.from(document.querySelectorAll('#table tbody tr'), (tr) => Number(tr.cells[0].textContent))])"))


def first_difference(got, want):
    at = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
    return "%d rows, %d wanted; from row %d: %s, not %s" % (len(got), len(want), at + 1,
                                                        got[at:at + 6], want[at:at + 6])


def check_paging(p, title, want):
    """The buttons beside the table page through all of its order, want:
    forward to the last rows, where the next button is disabled, and back."""
    faults = []
    pages = math.ceil(len(want) / TABLE_ROWS)
    page = 0
    steps = ["rowsOn"] * (pages - 1) + ["rowsBack"] * (pages - 1)
    for step in steps:
        page += 1 if step == "rowsOn" else -1
        p.eval("document.getElementById(%s).click()" % json.dumps(step))
        _, rows = shown_rows(p)
        if rows != want[page * TABLE_ROWS:(page + 1) * TABLE_ROWS]:
            faults.append("sorted by %s, page %d of %d: %s" % (
                title, page + 1, pages, first_difference(rows, want[page * TABLE_ROWS:(page + 1) * TABLE_ROWS])))
        if page == pages - 1 and not p.eval("document.getElementById('rowsOn').disabled"):
            faults.append("sorted by %s: the next button is not disabled on the last page" % title)
    if not p.eval("document.getElementById('rowsBack').disabled"):
        faults.append("sorted by %s: the previous button is not disabled on the first page" % title)
    return faults


def check_sorting(p, path):
    """For each case, the table is sorted before the file is opened, and the
    walk held after each part: at every stop and when it is done, the rows
    must be the first of a full sort of the sections seen so far; flipping
    the order once it is done must give the full sort the other way."""
    sections = listed(path)["sections"]
    faults = []

    def expect(n, key, way):
        return [s["number"] for s in sorted(sections[:n], key=key, reverse=way == "descending")][:TABLE_ROWS]

    for title, way, key in SORT_CASES:
        sort_table(p, title, way)
        p.eval("quarnelViewer.holdWalk(true)")
        p.load(path)
        p.poll("quarnelViewer.state === 'working'", "the walk of the sorted file")
        stops = 0
        done = not p.eval("quarnelViewer.holdWalk(true).then(() => quarnelViewer.state === 'working')",
                          wait=True)
        while True:
            n, rows = shown_rows(p)
            stops += not done
            if rows != expect(n, key, way):
                faults.append("sorted by %s, %s, with %d sections: %s"
                              % (title, way, n, first_difference(rows, expect(n, key, way))))
            if done:
                break
            done = not p.eval("quarnelViewer.stepWalk().then(() => quarnelViewer.state === 'working')",
                              wait=True)
        p.eval("quarnelViewer.holdWalk(false)")
        if stops < math.ceil(len(sections) / BATCH_SECTIONS):
            faults.append("sorted by %s: the walk stopped %d times, not once a part" % (title, stops))
        other = "ascending" if way == "descending" else "descending"
        sort_table(p, title, other)
        n, rows = shown_rows(p)
        if n != len(sections) or rows != expect(n, key, other):
            faults.append("sorted by %s, %s, once done (%d sections): %s"
                          % (title, other, n, first_difference(rows, expect(len(sections), key, other))))
        if (title, way) == SORT_CASES[0][:2]:
            faults += check_paging(p, title, [s["number"] for s in sorted(
                sections, key=key, reverse=other == "descending")])
    sort_table(p, "section", "ascending")
    return faults


def check_file(p, name, path, scratch, large=False):
    faults = []
    expected = listed(path)
    p.poll("quarnelViewer.state === 'empty' || quarnelViewer.state === 'ready'", "a settled state")
    if large:
        p.eval("quarnelViewer.holdWalk(true)")
        collect_garbage(p)  # what is measured during the walk is the walk's
    p.load(path)
    if large:
        # Halfway: the page answers, shows what it has and opens a section.
        p.poll("quarnelViewer.state === 'working' && document.querySelectorAll('#table tbody tr').length > 0",
               "rows while working")
        p.eval("document.querySelector('#table tbody tr').click()")
        p.poll("!document.getElementById('sectionPane').hidden", "a section opened while walking")
        if p.eval("quarnelViewer.state") != "working":
            faults.append("the walk went on while held")
        p.screenshot(name + "-walking")
        faults += check_memory(p, name, path, len(expected["sections"]))
    p.poll("quarnelViewer.state === 'ready'", "ready after " + name)
    # Names and bytes from the file are text on the page, never markup.
    if p.eval("document.getElementById('name').textContent") != os.path.basename(path):
        faults.append("the file's name is not shown as it is")
    if name == "many":
        # Too many to hand over whole: their count, and the first, middle and last.
        want = expected["sections"]
        picks = [0, len(want) // 2, len(want) - 1]
        got = json.loads(p.eval("(() => { const s = quarnelViewer.sections; return JSON.stringify("
                                "[s.length, %s]); })()" % ", ".join("s[%d]" % i for i in picks)))
        expected = dict(expected, sections=[len(want)] + [want[i] for i in picks])
        faults += check_map_cells(p)
    else:
        got = json.loads(p.eval("JSON.stringify(quarnelViewer.sections)"))
    if got != expected["sections"]:
        faults.append("sections differ from list --json:\n  page %s\n  list %s"
                      % (json.dumps(got)[:2000], json.dumps(expected["sections"])[:2000]))
    if p.eval("quarnelViewer.trailingBytes") != expected["trailingBytes"]:
        faults.append("trailing bytes differ")
    count = len(listed(path)["sections"]) if name == "many" else len(expected["sections"])
    numbers = sorted({1, count // 2, count} - {0}) if large else list(range(1, count + 1))
    want = extracted(path, numbers, scratch)
    for n in numbers:
        hexed = p.eval("quarnelViewer.decoded(%d).then((b) => Array.from(b, (x) => "
                       "x.toString(16).padStart(2, '0')).join(''))" % n, wait=True)
        if n in want and hexed != want[n].hex():
            faults.append("decoded(%d) differs from extract" % n)
    if count:
        # The table's rows are drawn at the next frame after the walk is done.
        p.poll("document.querySelectorAll('#table tbody tr').length > 0", "the table's rows")
        p.eval("document.querySelector('#table tbody tr').click()")
        p.poll("!document.getElementById('sectionPane').hidden && "
               "document.getElementById('listing').textContent.length > 0", "a section's view")
    if name in ("sample", "damaged"):
        faults += check_saves(p, path, count, scratch)
    if name == "sample":
        faults += check_keyboard(p)
        faults += check_copy_view(p)
        faults += check_map_and_row_keys(p, path)
        faults += check_drop(p, path)
    if p.eval("document.getElementById('markup') !== null || document.querySelector('img') !== null"):
        faults.append("markup from the file reached the page")
    p.screenshot(name)
    return faults


# What the page may take while it walks a file, and what it may keep after.
# A slice of the file is 4 MB, the codec's memory 16 MB, the table's 1000
# rows about 19 MB of the browser's heap; the page and the worker keep
# columns of 71 bytes a section, in room that doubles as it fills.
# The whole page at its largest: for the 200 MB file, well below its size
# (were its slices kept, it would be above it); for the file of a million
# tiny sections, a few hundred bytes a section, far below an object each.
PEAK_BOUNDS = {
    "large": lambda size, sections: 0.6 * size,
    "many": lambda size, sections: 400 * sections,
}
WASM_BOUND = 32 << 20  # the codec's memory does not grow with the file
KEPT_PER_SECTION = 160  # the heaps after the walk, over the empty page's


def collect_garbage(p):
    for session in (p.session, p.b.workers[-1]):
        p.b.send("HeapProfiler.collectGarbage", session)


def memory(p, collect=False):
    """The page's memory now: the page's heap and the worker's (JavaScript
    objects, the buffers behind typed arrays, the browser's own objects such
    as the table's rows), and the codec's WebAssembly memory."""
    worker = p.b.workers[-1]
    if collect:
        collect_garbage(p)
    figures = {}
    for side, session in (("page", p.session), ("worker", worker)):
        use = p.b.send("Runtime.getHeapUsage", session)
        figures[side + "_js"] = use["usedSize"] + use.get("backingStorageSize", 0)
        figures[side + "_browser"] = use.get("embedderHeapUsedSize", 0)
    figures["wasm"] = p.b.send("Runtime.evaluate", worker, expression="core.memoryBytes()",
                               returnByValue=True)["result"]["value"]
    figures["total"] = sum(figures.values())
    return figures


def check_memory(p, name, path, count):
    """Walks the held file a part at a time, measuring the page after each;
    the largest total must stay far below the file's size (so slices are
    not kept), and the heaps after the walk must grow by at most a bound
    per section."""
    samples = []
    p.eval("quarnelViewer.holdWalk(true)", wait=True)
    while p.eval("quarnelViewer.state") == "working":
        samples.append(memory(p))
        p.eval("quarnelViewer.stepWalk()", wait=True)
    p.eval("quarnelViewer.holdWalk(false)")
    kept = memory(p, collect=True)
    size = os.path.getsize(path)
    peak = max(samples, key=lambda f: f["total"])
    wasm = max(f["wasm"] for f in samples + [kept])
    per_section = (kept["page_js"] + kept["worker_js"] - p.baseline["page_js"]
                   - p.baseline["worker_js"]) / max(count, 1)
    p.figures[name] = {"file_bytes": size, "sections": count, "parts_measured": len(samples),
                       "peak": peak, "kept": kept, "kept_js_per_section": round(per_section, 1)}
    faults = []
    if len(samples) < 3:
        faults.append("the walk was measured at %d points only" % len(samples))
    if peak["total"] > PEAK_BOUNDS[name](size, count):
        faults.append("the page took %d bytes for a file of %d: %s" % (peak["total"], size, peak))
    if wasm > WASM_BOUND:
        faults.append("the codec's memory grew to %d bytes" % wasm)
    if per_section > KEPT_PER_SECTION:
        faults.append("%.1f bytes kept per section" % per_section)
    return faults


def check_map_cells(p):
    """Drawing the map of a million sections takes no more painting calls
    than it has pixels: sections that share a pixel are drawn as one."""
    p.eval("""(() => {
      window.mapCalls = 0;
      const g = CanvasRenderingContext2D.prototype;
      for (const name of ["fillRect", "strokeRect", "putImageData", "drawImage", "fill", "stroke"]) {
        const original = g[name];
        g[name] = function (...args) { window.mapCalls += 1; return original.apply(this, args); };
      }
      const tick = () => { window.framesSeen = (window.framesSeen || 0) + 1; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
      dispatchEvent(new Event("resize"));
    })()""")
    # Two frames on, the redraw the resize asked for is done.
    p.poll("window.framesSeen >= 2", "two frames")
    calls = p.eval("window.mapCalls")
    cells = p.eval("document.getElementById('map').width * document.getElementById('map').height")
    if not 0 < calls <= cells:
        return ["the map took %d painting calls for %d pixels" % (calls, cells)]
    return []


def open_section(p, n):
    # Closed first, so that the pane shown is this opening's, not an earlier one's.
    p.eval("document.getElementById('closeSection').click()")
    p.eval("document.querySelectorAll('#table tbody tr')[%d].click()" % (n - 1))
    p.poll("!document.getElementById('sectionPane').hidden && document.getElementById("
           "'sectionTitle').textContent.startsWith('Section %d ')" % n, "section %d open" % n)


def check_saves(p, path, count, scratch):
    """Each section saved from its view holds what extract --keep-broken
    writes, and the joined bytes what extract -c writes; the names are the
    file's stem with the section's number, and with .out."""
    faults = []
    stem = os.path.splitext(os.path.basename(path))[0]
    want = extracted(path, range(1, count + 1), scratch)
    for n in range(1, count + 1):
        open_section(p, n)
        name, data = p.save("saveSection", p.downloads)
        if name != "%s-%d.bin" % (stem, n):
            faults.append("section %d saved as %r" % (n, name))
        if data != want.get(n):
            faults.append("section %d saved %d bytes unlike extract's %d"
                          % (n, len(data), len(want.get(n, b""))))
    joined = run(pack, "extract", "-c", "--", path).stdout
    name, data = p.save("saveJoined", p.downloads)
    if name != stem + ".out":
        faults.append("the joined bytes saved as %r" % name)
    if data != joined:
        faults.append("the joined bytes saved (%d) differ from extract -c's (%d)"
                      % (len(data), len(joined)))
    return faults


def check_keyboard(p):
    """The sample's second section by keyboard: the arrows move the cursor
    byte (held at the ends), which is marked as a pointed-at byte is; Enter
    goes to its command's line, and Enter there back to the command's last
    byte."""
    open_section(p, 2)
    faults = []
    size = p.eval("document.querySelectorAll('#hex span.b').length / 2")
    selected = "JSON.stringify(Array.from(document.querySelectorAll('#hex .sel'), (e) => Number(e.dataset.i)))"
    focused = "document.activeElement && document.activeElement.id === 'hex'"
    if not p.eval(focused):
        faults.append("the opened section's bytes do not have the focus")
    p.eval("document.getElementById('hex').focus()")
    for key, at in [("End", size - 1), ("Home", 0), ("ArrowLeft", 0), ("ArrowUp", 0),
                    ("ArrowDown", 16), ("ArrowRight", 17)]:
        p.key(key)
        if json.loads(p.eval(selected)) != [at, at]:
            faults.append("after %s the cursor is not byte %d: %s" % (key, at, p.eval(selected)))
    marked = p.eval("JSON.stringify(Array.from(document.querySelectorAll('#hex .src'), "
                    "(e) => Number(e.dataset.i)))")
    if sorted(json.loads(marked)) != sorted(list(range(28, 84)) * 2):
        faults.append("the bytes byte 17 was copied from are not the ones marked: " + marked)
    line = p.eval("(document.querySelector('#listing .on') || {}).textContent")
    if not line or not line.startswith("  longcopy L=55 d=27 "):
        faults.append("the listing does not mark byte 17's command: %r" % line)
    p.key("Enter")
    line = p.eval("document.activeElement.parentNode.id === 'listing' && document.activeElement.textContent")
    if not line or not line.startswith("  longcopy L=55 d=27 "):
        faults.append("Enter did not go to byte 17's command: %r" % line)
    p.key("Enter")
    if not p.eval(focused) or json.loads(p.eval(selected)) != [55, 55]:
        faults.append("Enter on the command did not go to its last byte: %s" % p.eval(selected))
    p.screenshot("sample-keyboard")
    return faults


def check_map_and_row_keys(p, path):
    """The sample, opened afresh, by keyboard: on the map the arrows, Home
    and End choose a section (held at the ends; End first goes to the last)
    and say its header in the summary, and Enter opens it; in the table the
    arrows move between rows and Enter opens a row's section."""
    faults = []
    p.load(path)
    # The table's rows are drawn at the next frame after the walk is done.
    p.poll("quarnelViewer.state === 'ready' && document.getElementById('sectionPane').hidden && "
           "document.querySelectorAll('#table tbody tr').length > 0", "the sample again")
    summary = "document.getElementById('summary').textContent"
    title = "document.getElementById('sectionTitle').textContent"
    p.eval("document.getElementById('map').focus()")
    for key, n in [("End", 2), ("Home", 1), ("ArrowLeft", 1), ("ArrowRight", 2), ("ArrowRight", 2),
                   ("ArrowUp", 1), ("ArrowDown", 2)]:
        p.key(key)
        said = p.eval(summary)
        if not said.startswith("section %d at offset " % n):
            faults.append("after %s on the map the summary is not section %d's: %r" % (key, n, said))
    p.key("Enter")
    p.poll("!document.getElementById('sectionPane').hidden", "a section opened from the map")
    if p.eval(title) != "Section 2 \u2014 ok":
        faults.append("Enter on the map opened %r, not section 2" % p.eval(title))
    p.eval("document.getElementById('closeSection').click()")
    p.eval("document.querySelector('#table tbody tr').focus()")
    row = "document.activeElement.cells && document.activeElement.cells[0].textContent"
    for key, n in [("ArrowDown", "2"), ("ArrowDown", "2"), ("ArrowUp", "1"), ("ArrowUp", "1")]:
        p.key(key)
        if p.eval(row) != n:
            faults.append("after %s in the table row %r has the focus, not %s" % (key, p.eval(row), n))
    p.key("Enter")
    p.poll("!document.getElementById('sectionPane').hidden", "a section opened from the table")
    if p.eval(title) != "Section 1 \u2014 ok":
        faults.append("Enter on the table's first row opened %r, not section 1" % p.eval(title))
    return faults


def check_drop(p, path):
    """A file dropped on the page opens as a chosen one does; a drop that
    holds no file (dragged text) changes nothing."""
    faults = []
    with open(path, "rb") as f:
        data = list(f.read())
    drop = ("(() => { const t = new DataTransfer(); %s; document.getElementById('drop')"
            ".dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true, cancelable: true})); })()")
    p.eval(drop % "t.setData('text/plain', 'not a file')")
    if p.eval("quarnelViewer.state") != "ready" or p.eval("document.getElementById('name').textContent") != os.path.basename(path):
        faults.append("a drop of text changed the page")
    p.eval(drop % ("t.items.add(new File([new Uint8Array(%s)], 'dropped.dat'))" % json.dumps(data)))
    p.poll("quarnelViewer.state === 'ready' && document.getElementById('name').textContent === 'dropped.dat'",
           "the dropped file")
    got = json.loads(p.eval("JSON.stringify(quarnelViewer.sections)"))
    if got != listed(path)["sections"]:
        faults.append("the dropped file's sections differ from list --json: %s" % json.dumps(got)[:500])
    return faults


def check_copy_view(p):
    """The sample's second section: its first 56 bytes are copied from 28
    bytes on (`longcopy L=55 d=27`, out 0-55 from 28-83). Pointing at byte 0
    marks its command's line and those source bytes, in hex and text."""
    open_section(p, 2)
    p.eval("document.querySelector('#hex span[data-i=\"0\"]').dispatchEvent("
           "new MouseEvent('mouseover', {bubbles: true}))")
    faults = []
    marked = p.eval("JSON.stringify(Array.from(document.querySelectorAll('#hex .src'), "
                    "(e) => Number(e.dataset.i)))")
    if sorted(json.loads(marked)) != sorted(list(range(28, 84)) * 2):
        faults.append("the bytes byte 0 was copied from are not the ones marked: " + marked)
    line = p.eval("(document.querySelector('#listing .on') || {}).textContent")
    if not line or not line.startswith("  longcopy L=55 d=27 "):
        faults.append("the listing does not mark byte 0's command: %r" % line)
    p.screenshot("sample-copy")
    return faults


def main():
    started = time.monotonic()
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        files = fixtures(scratch)
        profile = tempfile.mkdtemp(dir=scratch)
        browser = Browser(profile)
        try:
            p = Page(browser)
            p.downloads = tempfile.mkdtemp(dir=scratch)
            browser.send("Browser.setDownloadBehavior", behavior="allowAndName",
                         downloadPath=p.downloads, eventsEnabled=True)
            p.call("Page.navigate", url="file://" + page)
            p.poll("window.quarnelViewer && quarnelViewer.state === 'empty'", "the empty page")
            p.screenshot("empty")
            p.baseline = memory(p, collect=True)
            p.figures = {"empty": p.baseline}
            t = time.monotonic()
            failures += ["sorting: " + f for f in check_sorting(p, sorting_fixture(scratch))]
            print("%-10s %6.1f s" % ("sorting", time.monotonic() - t))
            for name, path in files.items():
                t = time.monotonic()
                for fault in check_file(p, name, path, scratch, large=name in ("large", "many")):
                    failures.append("%s: %s" % (name, fault))
                print("%-10s %6.1f s" % (name, time.monotonic() - t))
            p.call("Runtime.evaluate", expression="0")  # drain events
            with open(os.path.join(artifacts, "memory.json"), "w") as f:
                json.dump(p.figures, f, indent=1)
            for name, f in p.figures.items():
                if "peak" in f:
                    print("%-10s %d sections, %d bytes: peak %d bytes, %.1f bytes kept per section"
                          % (name, f["sections"], f["file_bytes"], f["peak"]["total"],
                             f["kept_js_per_section"]))
        finally:
            browser.close()
        requests = [e["params"]["request"]["url"] for e in browser.events
                    if e.get("method") == "Network.requestWillBeSent"]
        away = [u for u in requests if not u.startswith(("file://", "blob:", "data:"))]
        if away:
            failures.append("requests left the page: %s" % away)
        if not any(u.startswith("blob:") or u == "file://" + page for u in requests):
            failures.append("no request was seen at all: the watch is broken")
        errors = [e["params"] for e in browser.events
                  if e.get("method") in ("Runtime.exceptionThrown",)]
        if errors:
            failures.append("the page threw: %s" % json.dumps(errors)[:2000])
    for f in failures:
        print("FAIL", f)
    print("browser test: %d failures, %.1f s" % (len(failures), time.monotonic() - started))
    return 1 if failures else 0


sys.exit(main())
