"""scan(): the same runs as `quarnel-pack scan --json`, from a path, a
buffer and a file object."""
import json
import os
import random

import pytest

import quarnel


def image(tmp_path, pack):
    """Two sections back to back at 3000 and one at the end, in random
    bytes, made by quarnel-pack create."""
    parts = []
    for seed, size in ((1, 900), (2, 1500)):
        rng = random.Random(seed)
        content = bytes(rng.choice(b"abcde") for _ in range(size))
        (tmp_path / f"c{seed}").write_bytes(content)
    assert pack("create", os.fspath(tmp_path / "s.dat"), os.fspath(tmp_path / "c1"),
                os.fspath(tmp_path / "c2")).returncode == 0
    assert pack("create", os.fspath(tmp_path / "t.dat"), os.fspath(tmp_path / "c1")).returncode == 0
    pair = (tmp_path / "s.dat").read_bytes()
    last = (tmp_path / "t.dat").read_bytes()
    rng = random.Random(9)
    data = bytearray(rng.getrandbits(8) for _ in range(12000))
    data[3000:3000 + len(pair)] = pair
    data[len(data) - len(last):] = last
    path = tmp_path / "disk.img"
    path.write_bytes(bytes(data))
    return path, pair, last


@pytest.mark.parametrize("kind", ["path", "bytes", "bytearray", "file"])
def test_scan_finds_what_the_command_finds(tmp_path, pack, kind):
    path, pair, last = image(tmp_path, pack)
    source = {
        "path": lambda: path,
        "bytes": lambda: path.read_bytes(),
        "bytearray": lambda: bytearray(path.read_bytes()),
        "file": lambda: open(path, "rb"),
    }[kind]()
    runs = quarnel.scan(source)
    expected = json.loads(pack("scan", "--json", os.fspath(path)).stdout)["files"][0]["runs"]
    assert [(r.offset, r.length, r.sections, r.decoded_size) for r in runs] == [
        (e["offset"], e["length"], e["sections"], e["decoded"]) for e in expected
    ]
    assert [(r.offset, r.length, r.sections) for r in runs] == [
        (3000, len(pair), 2),
        (12000 - len(last), len(last), 1),
    ]


def test_scan_of_nothing_and_of_text():
    assert quarnel.scan(b"") == []
    assert quarnel.scan(b"plain text, no sections here\n" * 100) == []
