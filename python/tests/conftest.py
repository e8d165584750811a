"""Shared by the tests: the built quarnel-pack that the module's output is
compared with, and the payloads and damaged files they use."""
import io
import json
import os
import random
import shutil
import subprocess

import pytest

import quarnel


def _pack_path():
    path = os.environ.get("QUARNEL_PACK") or shutil.which("quarnel-pack")
    if not path:
        raise RuntimeError("set QUARNEL_PACK to the quarnel-pack the module is compared with")
    return path


@pytest.fixture(scope="session")
def pack():
    """Runs quarnel-pack: pack(*args, input=b"") -> CompletedProcess."""
    path = _pack_path()

    def run(*args, input=b""):
        return subprocess.run([path, *args], input=input, capture_output=True, check=False)

    return run


@pytest.fixture(scope="session")
def listing(pack):
    """The `list --json` object of one file."""

    def run(path):
        result = pack("list", "--json", os.fspath(path))
        return json.loads(result.stdout)["files"][0]

    return run


class Trickle(io.RawIOBase):
    """A pipe that gives at most 7 bytes a read, and cannot seek."""

    def __init__(self, data):
        self._data = memoryview(data)

    def readable(self):
        return True

    def readinto(self, buffer):
        count = min(len(buffer), 7, len(self._data))
        buffer[:count] = self._data[:count]
        self._data = self._data[count:]
        return count


def text_payload(size, seed=1):
    """Words, numbers and line breaks: compresses well, and varies."""
    rng = random.Random(seed)
    words = [b"section", b"header", b"quarnel", b"copy", b"literal", b"stream", b"\n"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" %d " % rng.randrange(1000)
    return bytes(out[:size])


def random_payload(size, seed=2):
    return random.Random(seed).randbytes(size)


def header(ch, checksum, unpacked, packed):
    return bytes([ch, checksum, 0, 0]) + unpacked.to_bytes(2, "big") + b"\0\0" + packed.to_bytes(2, "big")


def _search_broken_sections():
    """One section for each verdict a section can have but ok: found among
    small forged sections (seeded, so always the same ones) by the module
    itself; the tests then hold each against quarnel-pack."""
    rng = random.Random(7)
    found = {}
    wanted = {
        ("checksum mismatch", None),
        ("damaged", "stream exhausted"),
        ("damaged", "output overflow"),
        ("damaged", "copy out of range"),
    }
    while not wanted <= found.keys():
        data = rng.randbytes(rng.randrange(1, 12))
        section = header(rng.randrange(0, 9), rng.randrange(256), rng.randrange(1, 40),
                         10 + len(data)) + data
        entry = next(quarnel.sections(section))
        found.setdefault((entry.status, entry.fault), section)
    return [found[key] for key in sorted(wanted, key=str)]


@pytest.fixture(scope="session")
def broken_sections():
    sections = _search_broken_sections()
    empty_sizes = header(3, 0, 0, 10)  # nothing to decode
    empty_data = header(3, 0, 20, 10)  # 20 bytes stated, no data
    return sections + [empty_sizes, empty_data]


@pytest.fixture(scope="session")
def sound_file():
    """Three sections: text, random bytes, text."""
    payload = text_payload(70000) + random_payload(70000) + text_payload(5000, seed=3)
    return payload, quarnel.compress(payload)
