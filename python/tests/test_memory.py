"""open() streams: a payload of 256 MiB goes through open("wb") and back
through open("rb") in a child process whose peak resident memory stays a
small fraction of it. The payload is made in chunks and never held whole,
and the file written is compared, by digest, with what quarnel-pack makes
of the same payload."""
import hashlib
import json
import os
import subprocess
import sys
import threading

PAYLOAD_MIB = 256
CHUNK = 1 << 20
# Far below one copy of the payload: what holding it once would take.
PEAK_LIMIT_KIB = (PAYLOAD_MIB << 10) // 4
GROWTH_LIMIT_KIB = 32 << 10

# The child: writes the payload, reads it back, and reports its peak
# resident memory (ru_maxrss, in KiB on Linux) before and after.
CHILD = r"""
import hashlib, json, resource, sys
import quarnel

def chunks(count, size):
    for number in range(count):
        stamp = b"chunk %08d " % number
        yield stamp + bytes(size - len(stamp))

path, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
baseline = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
written = hashlib.sha256()
with quarnel.open(path, "wb") as f:
    for chunk in chunks(count, size):
        f.write(chunk)
        written.update(chunk)
read = hashlib.sha256()
total = 0
with quarnel.open(path, "rb") as f:
    while chunk := f.read(size):
        read.update(chunk)
        total += len(chunk)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"baseline": baseline, "peak": peak, "written": written.hexdigest(),
                  "read": read.hexdigest(), "total": total}))
"""


def chunks(count, size):
    for number in range(count):
        stamp = b"chunk %08d " % number
        yield stamp + bytes(size - len(stamp))


def digest_of_create_split(pack_path, count, size):
    """quarnel-pack create --split of the payload, fed in chunks."""
    process = subprocess.Popen([pack_path, "create", "--split", "-", "-"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def feed():
        for chunk in chunks(count, size):
            process.stdin.write(chunk)
        process.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    digest = hashlib.sha256()
    while block := process.stdout.read(CHUNK):
        digest.update(block)
    feeder.join()
    assert process.wait() == 0
    return digest.hexdigest()


def digest_of_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while block := f.read(CHUNK):
            digest.update(block)
    return digest.hexdigest()


def test_streams_in_flat_memory(tmp_path):
    path = tmp_path / "big.dat"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.run([sys.executable, "-c", CHILD, str(path), str(PAYLOAD_MIB), str(CHUNK)],
                           env=env, capture_output=True, check=True)
    report = json.loads(child.stdout)
    try:
        check(report, path)
    finally:
        path.unlink()


def check(report, path):
    from conftest import _pack_path


    expected = hashlib.sha256()
    for chunk in chunks(PAYLOAD_MIB, CHUNK):
        expected.update(chunk)
    assert report["total"] == PAYLOAD_MIB * CHUNK
    assert report["written"] == report["read"] == expected.hexdigest()
    assert digest_of_file(path) == digest_of_create_split(_pack_path(), PAYLOAD_MIB, CHUNK)

    assert report["peak"] < PEAK_LIMIT_KIB, report
    assert report["peak"] - report["baseline"] < GROWTH_LIMIT_KIB, report
