"""open(): a file of sections read and written as a stream, as gzip.open
does it."""
import io

import pytest

import quarnel
from conftest import Trickle, random_payload, text_payload

PAYLOAD = text_payload(150000) + random_payload(70000) + b"last line\nno break"


@pytest.fixture(scope="module")
def packed():
    return quarnel.compress(PAYLOAD)


def write_in_pieces(stream, payload, piece):
    with quarnel.open(stream, "wb") as f:
        for start in range(0, len(payload), piece):
            assert f.write(payload[start : start + piece]) == len(payload[start : start + piece])


@pytest.mark.parametrize("piece", [1, 1000, 65534, 65535, 65536, 131071, len(PAYLOAD)])
def test_written_is_compress(packed, piece):
    out = io.BytesIO()
    payload = PAYLOAD if piece != 1 else PAYLOAD[:70000]
    write_in_pieces(out, payload, piece)
    assert out.getvalue() == (packed if piece != 1 else quarnel.compress(payload))
    assert not out.closed  # a file object given is left open


def test_write_takes_any_bytes_like(packed):
    out = io.BytesIO()
    with quarnel.open(out, "wb") as f:
        f.write(bytearray(PAYLOAD[:1000]))
        f.write(memoryview(PAYLOAD)[1000:100000])
        f.write(memoryview(PAYLOAD[100000:]).cast("B", [len(PAYLOAD) - 100000]))
    assert out.getvalue() == packed


def test_modes_by_path(tmp_path, packed):
    path = tmp_path / "out.dat"
    for mode in ("w", "wb"):
        with quarnel.open(path, mode) as f:
            f.write(PAYLOAD)
        assert path.read_bytes() == packed
        for read_mode in ("r", "rb"):
            with quarnel.open(str(path), read_mode) as f:
                assert f.read() == PAYLOAD
    with pytest.raises(FileExistsError):
        quarnel.open(path, "xb")
    with quarnel.open(path, "ab") as f:
        f.write(b"appended")
    assert path.read_bytes() == packed + quarnel.compress(b"appended")
    with quarnel.open(path, "rb") as f:
        assert f.read() == PAYLOAD + b"appended"
    fresh = tmp_path / "fresh.dat"
    with quarnel.open(fresh, "x") as f:
        f.write(b"new")
    assert fresh.read_bytes() == quarnel.compress(b"new")


def test_empty_payload(tmp_path):
    path = tmp_path / "nothing.dat"
    with quarnel.open(path, "wb"):
        pass
    assert path.read_bytes() == b""
    with quarnel.open(path, "rb") as f:
        assert f.read() == b""


@pytest.mark.parametrize("size", [1, 7, 4096, 65535, 65536, 100000])
def test_read_in_pieces(packed, size):
    with quarnel.open(io.BytesIO(packed)) as f:
        pieces = iter(lambda: f.read(size), b"")
        got = list(pieces)
    assert b"".join(got) == PAYLOAD
    assert all(len(piece) == size for piece in got[:-1])


def test_readinto_read1_peek(packed):
    with quarnel.open(Trickle(packed), "rb") as f:
        assert f.peek(1)[:1] == PAYLOAD[:1]
        buffer = bytearray(10000)
        assert f.readinto(buffer) == 10000 and buffer == PAYLOAD[:10000]
        got = bytearray(buffer)
        while chunk := f.read1(5000):
            assert len(chunk) <= 5000
            got += chunk
    assert got == PAYLOAD


def test_lines(packed):
    with quarnel.open(io.BytesIO(packed)) as f:
        assert list(f) == io.BytesIO(PAYLOAD).readlines()
    lines = PAYLOAD.split(b"\n")
    with quarnel.open(io.BytesIO(packed)) as f:
        assert f.readline() == lines[0] + b"\n"
        assert f.readline(3) == lines[1][:3]


def test_text_mode(tmp_path):
    text = "één regel\ntweede\r\nderde"
    path = tmp_path / "text.dat"
    with quarnel.open(path, "wt", encoding="utf-8", newline="") as f:
        f.write(text)
    assert quarnel.decompress(path.read_bytes()) == text.encode("utf-8")
    with quarnel.open(path, "rt", encoding="utf-8") as f:
        assert f.read() == "één regel\ntweede\nderde"
    with quarnel.open(path, "rt", encoding="utf-8", newline="") as f:
        assert f.readlines() == ["één regel\n", "tweede\r\n", "derde"]


@pytest.mark.parametrize(
    "mode, options",
    [("rw", {}), ("rbt", {}), ("", {}), ("rb", {"encoding": "utf-8"}), ("w+", {}), ("r+b", {})],
)
def test_bad_modes(tmp_path, mode, options):
    with pytest.raises(ValueError):
        quarnel.open(tmp_path / "x.dat", mode, **options)


def test_wrong_direction_and_closed(tmp_path, packed):
    with quarnel.open(io.BytesIO(packed), "rb") as f:
        assert f.readable() and not f.writable() and not f.seekable()
        with pytest.raises(io.UnsupportedOperation):
            f.write(b"x")
    with pytest.raises(ValueError):
        f.read()
    out = io.BytesIO()
    with quarnel.open(out, "wb") as f:
        assert f.writable() and not f.readable()
        with pytest.raises(io.UnsupportedOperation):
            f.read()
    with pytest.raises(ValueError):
        f.write(b"x")
    f.close()  # a second close does nothing
    with pytest.raises(TypeError):
        quarnel.open(42)


def test_file_opened_by_name_is_closed(tmp_path):
    path = tmp_path / "a.dat"
    f = quarnel.open(path, "wb")
    stream = f._stream
    f.close()
    assert stream.closed and f.closed


def test_flush_keeps_the_held_bytes(packed):
    out = io.BytesIO()
    f = quarnel.open(out, "wb")
    f.write(PAYLOAD[:65534])
    f.flush()
    assert out.getvalue() == b""  # less than a section's worth: nothing cut yet
    f.write(PAYLOAD[65534:65535])
    f.flush()
    first = next(quarnel.sections(packed))
    assert out.getvalue() == packed[: first.size]
    f.write(PAYLOAD[65535:])
    f.close()
    assert out.getvalue() == packed


def test_broken_file_reads_up_to_the_bad_section(sound_file, broken_sections, tmp_path, pack):
    payload, sound = sound_file
    entries = list(quarnel.sections(sound))
    cut = entries[0].size + entries[1].size
    for broken in broken_sections:
        data = sound[:cut] + broken + sound[cut:]
        path = tmp_path / "broken.dat"
        path.write_bytes(data)
        extracted = pack("extract", "-c", str(path))
        assert extracted.returncode == 1
        assert extracted.stdout == payload[: len(extracted.stdout)]
        # read1 gives every byte before the bad section; the read that
        # reaches it raises, and so does every read after.
        got = bytearray()
        with quarnel.open(path, "rb") as f:
            with pytest.raises(quarnel.QuarnelError) as raised:
                while chunk := f.read1(1000):
                    got += chunk
            assert (raised.value.section, raised.value.offset) == (3, cut)
            with pytest.raises(quarnel.QuarnelError):
                f.read(1)
        assert got == extracted.stdout
        # read(n) raises in the call that reaches the bad section, as
        # gzip's does; what it returned before is the start of the payload.
        got = bytearray()
        with quarnel.open(path, "rb") as f:
            with pytest.raises(quarnel.QuarnelError) as raised:
                while chunk := f.read(1000):
                    got += chunk
        assert (raised.value.section, raised.value.offset) == (3, cut)
        assert len(extracted.stdout) - 1000 < len(got) <= len(extracted.stdout)
        assert got == extracted.stdout[: len(got)]
        with quarnel.open(path, "rb") as f, pytest.raises(quarnel.QuarnelError):
            f.read()


def test_trailing_bytes_end_the_read_with_an_error(packed):
    with quarnel.open(io.BytesIO(packed + b"xy"), "rb") as f:
        assert f.read(len(PAYLOAD)) == PAYLOAD
        with pytest.raises(quarnel.QuarnelError) as raised:
            f.read(1)
    assert raised.value.status == quarnel.TRAILING_BYTES
    assert raised.value.offset == len(packed)
