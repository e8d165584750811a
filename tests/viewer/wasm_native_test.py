#!/usr/bin/env python3
"""The codec compiled to WebAssembly against the native tools, on the fuzz
corpora and the sample: for every file, the page's walk (at several slice
sizes, so that entries cut by a slice's end are read again whole) must give
the sections and trailing bytes of `quarnel-pack list --json`, each
section's bytes as `extract --keep-broken` writes them, the sound sections
joined as `extract -c`, and each section's item of `dump`.

Usage: wasm_native_test.py QUARNEL_PACK VIEWER_BUILD_DIR SOURCE_DIR [CORPUS_GLOB]
"""
import concurrent.futures
import glob
import json
import os
import subprocess
import sys
import tempfile

pack, build_dir, source_dir = sys.argv[1:4]
pattern = sys.argv[4] if len(sys.argv) > 4 else "fuzz/corpus/*/*"
files = sorted(glob.glob(os.path.join(source_dir, pattern)))
files.append(os.path.join(source_dir, "samples/sample.dat"))
files = [f for f in files if os.path.isfile(f)]
walker = os.path.join(source_dir, "tests/viewer/codec_walk.js")
viewer_src = os.path.join(source_dir, "viewer")


def run(*args):
    return subprocess.run(args, capture_output=True, check=False)


def native(file, scratch):
    listed = json.loads(run(pack, "list", "--json", "-T", "1", file).stdout)["files"][0]
    out = os.path.join(scratch, "x")
    os.makedirs(out)
    run(pack, "extract", "--keep-broken", "-C", out, "--", file)
    extracted = {}
    for name in os.listdir(out):
        number = int(name.rsplit("-", 1)[1].split(".")[0])
        with open(os.path.join(out, name), "rb") as f:
            extracted[number] = f.read().hex()
    joined = run(pack, "extract", "-c", "--", file).stdout.hex()
    dump = run(pack, "dump", "--", file).stdout.decode("utf-8", "surrogateescape")
    return listed, extracted, joined, dump


def web(slice_size, batch):
    """What the page's codec gives for the files of batch, walked in slices
    of slice_size bytes ("SIZE" or "SIZE:LIMIT", see codec_walk.js)."""
    p = run("node", walker, build_dir, viewer_src, slice_size, *batch)
    if p.returncode != 0:
        sys.exit("node failed: " + p.stderr.decode())
    got = {}
    for line in p.stdout.decode("utf-8", "surrogateescape").splitlines():
        record = json.loads(line)
        got[record["file"]] = record
    return got


def compare(file, w, listed, extracted, joined, dump):
    faults = []
    if w["sections"] != listed["sections"]:
        faults.append("sections differ:\n  wasm   %s\n  native %s" % (w["sections"], listed["sections"]))
    if w["trailingBytes"] != listed["trailingBytes"]:
        faults.append("trailing bytes %d, native %d" % (w["trailingBytes"], listed["trailingBytes"]))
    for number, data in extracted.items():
        if w["decoded"][number - 1] != data:
            faults.append("section %d decodes differently" % number)
    for s in listed["sections"]:
        if s["status"] == "ok" and s["number"] not in extracted:
            faults.append("sound section %d was not extracted" % s["number"])
    if w["joined"] != joined:
        faults.append("joined bytes differ (%d hex digits, native %d)" % (len(w["joined"]), len(joined)))
    # The dump is the preamble's two lines, the items, then what ends the walk.
    body = dump.split("\n", 2)[2] if dump.count("\n") >= 2 else ""
    rest = body[len(w["listing"]):]
    if not body.startswith(w["listing"]) or not (rest == "" or rest.startswith(("trailing", "# "))):
        faults.append("dump items differ:\n--- wasm\n%s--- native\n%s" % (w["listing"], body))
    return faults


def long_files(scratch):
    """Files longer than a slice, so that slices end inside entries: a
    payload split into sections, and a copy with one byte changed in each
    section's data and its last section cut short."""
    payload = os.path.join(scratch, "payload")
    state = 12345
    with open(payload, "wb") as out:
        for k in range(20000):  # text with repeats, runs of noise between
            out.write(b"line %d of the payload: abcabc %d\n" % (k, k * k % 977))
            state = (state * 1103515245 + 12345) % 2**31
            out.write(bytes((state >> s) & 0xFF for s in range(0, 24, 3)))
    split = os.path.join(scratch, "split.dat")
    run(pack, "create", "-q", "--split", split, payload)
    listed = json.loads(run(pack, "list", "--json", split).stdout)["files"][0]["sections"]
    with open(split, "rb") as f:
        data = bytearray(f.read())
    for s in listed:
        data[s["offset"] + 10 + s["packedSize"] // 2] ^= 0x41
    broken = os.path.join(scratch, "broken.dat")
    with open(broken, "wb") as f:
        f.write(data[:-7])
    return [split, broken]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        files.extend(long_files(scratch))
        # Sizes, and sizes with parts of a few sections (the worker's way
        # with slices of many tiny sections); the files in batches, to keep
        # each command line short. The programs run side by side.
        sizes = ("1", "100", str(1 << 22), "100:2", "%d:7" % (1 << 22))
        batches = [files[i:i + 400] for i in range(0, len(files), 400)]
        walks = {size: [pool.submit(web, size, batch) for batch in batches] for size in sizes}
        natives = [pool.submit(native, file, os.path.join(scratch, str(k)))
                   for k, file in enumerate(files)]
        runs = {size: {} for size in sizes}
        for size, parts in walks.items():
            for part in parts:
                runs[size].update(part.result())
        for file, expected in zip(files, (n.result() for n in natives)):
            for size, got in runs.items():
                faults = compare(file, got[file], *expected)
                for fault in faults:
                    print("%s (slice %s): %s" % (file, size, fault))
                failures += len(faults) > 0
    print("%d files, %d slice sizes, %d failures" % (len(files), len(runs), failures))
    return 1 if failures else 0


sys.exit(main())
