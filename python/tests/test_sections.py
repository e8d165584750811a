"""sections(): the same fields and verdicts as `quarnel-pack list --json`,
from a path, a buffer and a file object read forward."""
import io

import pytest

import quarnel
from conftest import Trickle

SOURCES = ["path", "bytes", "file", "trickle"]
EVERY_VERDICT = {
    ("ok", None),
    ("checksum mismatch", None),
    ("damaged", "stream exhausted"),
    ("damaged", "output overflow"),
    ("damaged", "copy out of range"),
    ("truncated", None),
    ("empty", None),
}


def source_of(kind, path):
    data = path.read_bytes()
    return {
        "path": lambda: path,
        "bytes": lambda: data,
        "file": lambda: open(path, "rb"),
        "trickle": lambda: Trickle(data),
    }[kind]()


def walked(kind, path):
    source = source_of(kind, path)
    try:
        return list(quarnel.sections(source))
    finally:
        if hasattr(source, "close"):
            source.close()


def files(sound_file, broken_sections):
    """Name -> file bytes: sound, with every kind of broken section, cut
    short, and with trailing bytes."""
    payload, packed = sound_file
    first = next(quarnel.sections(packed)).size
    return {
        "sound": packed,
        "broken": packed[:first] + b"".join(broken_sections) + packed[first:],
        "cut in the data": packed[:-100],
        "cut after a header": packed[: first + 10],
        "one trailing byte": packed + b"\x00",
        "nine trailing bytes": packed + b"abcdefghi",
        "only trailing bytes": b"\x03\x47\x00",
        "a forged size wraps": bytes([3, 0, 0, 0, 0, 5, 0, 0, 0, 4]) + b"\x01\x02",
        "empty": b"",
    }


@pytest.fixture(scope="module")
def fixtures(sound_file, broken_sections, tmp_path_factory):
    directory = tmp_path_factory.mktemp("sections")
    paths = {}
    for number, (name, data) in enumerate(files(sound_file, broken_sections).items()):
        paths[name] = directory / f"file{number}.dat"
        paths[name].write_bytes(data)
    return paths


@pytest.mark.parametrize("kind", SOURCES)
def test_same_as_list_json(fixtures, listing, kind):
    statuses = set()
    for name, path in fixtures.items():
        expected = listing(path)
        entries = walked(kind, path)
        trailing = [e for e in entries if e.status == quarnel.TRAILING_BYTES]
        sections = [e for e in entries if e.status != quarnel.TRAILING_BYTES]
        assert [s.as_json() for s in sections] == expected["sections"], name
        # The trailing bytes come last, numbered on, and as many as listed.
        assert len(trailing) == (1 if expected["trailingBytes"] else 0), name
        if trailing:
            assert entries[-1] is trailing[0]
            assert trailing[0].size == expected["trailingBytes"]
            assert trailing[0].number == len(sections) + 1
            assert trailing[0].offset == path.stat().st_size - trailing[0].size
            assert trailing[0].header == path.read_bytes()[trailing[0].offset :]
        statuses |= {(s["status"], s["fault"]) for s in expected["sections"]}
    # The fixtures show every verdict.
    assert EVERY_VERDICT <= statuses


@pytest.mark.parametrize("kind", SOURCES)
def test_entries_tile_the_file(fixtures, kind):
    for name, path in fixtures.items():
        data = path.read_bytes()
        offset = 0
        for entry in walked(kind, path):
            assert entry.offset == offset, name
            assert entry.header == data[offset : offset + 10], name
            offset += entry.size
        assert offset == len(data), name


def test_decoded_bytes(sound_file):
    payload, packed = sound_file
    entries = list(quarnel.sections(packed))
    assert [len(e.data) for e in entries] == [e.unpacked_size for e in entries]
    assert b"".join(e.data for e in entries) == payload


@pytest.mark.parametrize("kind", SOURCES)
def test_broken_bytes_are_keep_broken(fixtures, pack, tmp_path, kind):
    # Every section's bytes, sound or not, are those `extract --keep-broken`
    # writes for it.
    for name in ("broken", "cut in the data", "nine trailing bytes"):
        path = fixtures[name]
        out = tmp_path / name.replace(" ", "-") / kind
        pack("extract", "--keep-broken", "-C", str(out), str(path))
        written = sorted(out.iterdir())
        entries = [e for e in walked(kind, path) if e.status != quarnel.TRAILING_BYTES]
        assert len(entries) == len(written) > 1
        assert [e.data for e in entries] == [f.read_bytes() for f in written], name
    assert walked(kind, fixtures["nine trailing bytes"])[-1].data == b""


def test_reads_only_what_it_walks(sound_file):
    # A file object is read forward, one entry at a time: after the first
    # record only the first section has been read.
    payload, packed = sound_file
    stream = io.BytesIO(packed)
    entries = quarnel.sections(stream)
    first = next(entries)
    assert stream.tell() == first.size
    assert first.data == payload[: first.unpacked_size]
