"""compress() and decompress(): round trips, and the same bytes as
quarnel-pack writes."""
import tracemalloc

import pytest

import quarnel
from conftest import random_payload, text_payload

PAYLOADS = {
    "one byte": b"x",
    "text": text_payload(1000),
    "one whole section": text_payload(65535),
    "one byte over a section": text_payload(65536),
    "random": random_payload(70000),
    "random then text": random_payload(65300) + text_payload(200000),
    "zeros": bytes(300000),
}


@pytest.mark.parametrize("name", [*PAYLOADS, "nothing"])
def test_compress_is_create_split(pack, name):
    payload = PAYLOADS.get(name, b"")
    made = pack("create", "--split", "-", "-", input=payload)
    assert made.returncode == 0, made.stderr
    assert quarnel.compress(payload) == made.stdout


@pytest.mark.parametrize("name", PAYLOADS)
def test_round_trip(pack, name):
    payload = PAYLOADS[name]
    packed = quarnel.compress(payload)
    assert quarnel.decompress(packed) == payload
    extracted = pack("extract", "-c", "-", input=packed)
    assert extracted.returncode == 0 and extracted.stdout == payload


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview])
def test_any_bytes_like(kind):
    payload = text_payload(100000)
    packed = quarnel.compress(kind(payload))
    assert packed == quarnel.compress(payload)
    assert quarnel.decompress(kind(packed)) == payload


def test_nothing_is_no_sections():
    assert quarnel.compress(b"") == b""
    assert quarnel.decompress(b"") == b""


def test_error_names_the_first_bad_section(sound_file, broken_sections, tmp_path, pack, listing):
    payload, packed = sound_file
    first = next(quarnel.sections(packed))
    for broken in broken_sections:
        # A sound section, the broken one, and the rest of the sound file.
        data = packed[: first.size] + broken + packed[first.size :]
        path = tmp_path / "broken.dat"
        path.write_bytes(data)
        expected = listing(path)["sections"][1]
        assert expected["status"] != "ok"
        with pytest.raises(quarnel.QuarnelError) as raised:
            quarnel.decompress(data)
        error = raised.value
        assert isinstance(error, ValueError)
        assert (error.section, error.offset, error.status, error.fault) == (
            2, first.size, expected["status"], expected["fault"])
        assert str(error).startswith(f"section 2 at offset {first.size}: {expected['status']}")
        # quarnel-pack test says the same of it.
        tested = pack("test", str(path))
        assert tested.returncode == 1
        detail = str(error).split(": ", 1)[1]
        assert tested.stderr.decode() == f"quarnel-pack: {path}: section 2: {detail}\n"


def test_error_for_a_cut_file(sound_file, tmp_path, pack):
    payload, packed = sound_file
    cut = packed[:-9]
    last = list(quarnel.sections(packed))[-1]
    with pytest.raises(quarnel.QuarnelError) as raised:
        quarnel.decompress(cut)
    assert (raised.value.section, raised.value.offset, raised.value.status) == (
        last.number, last.offset, "truncated")
    assert str(raised.value) == (f"section {last.number} at offset {last.offset}: "
                                 "truncated (9 data bytes missing at the end of the file)")
    path = tmp_path / "cut.dat"
    path.write_bytes(cut)
    tested = pack("test", str(path))
    assert tested.stderr.decode() == (f"quarnel-pack: {path}: section {last.number}: "
                                      "truncated (9 data bytes missing at the end of the file)\n")


@pytest.mark.parametrize("count", [1, 9])
def test_error_for_trailing_bytes(sound_file, count):
    payload, packed = sound_file
    with pytest.raises(quarnel.QuarnelError) as raised:
        quarnel.decompress(packed + b"\x05" * count)
    error = raised.value
    assert (error.section, error.offset, error.status) == (4, len(packed), "trailing bytes")
    plural = "byte" if count == 1 else "bytes"
    assert str(error) == (f"offset {len(packed)}: {count} trailing {plural} after the last "
                          "section, too few for a header")


def test_forged_sizes_raise_before_allocating():
    # 6000 sections of 11 bytes that each claim 65535 decoded bytes: the
    # headers sum to 393 MB, but the first one is already damaged.
    forged = (bytes([8, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 11]) + b"\x01") * 6000
    tracemalloc.start()
    try:
        with pytest.raises(quarnel.QuarnelError) as raised:
            quarnel.decompress(forged)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 4 << 20
    assert (raised.value.section, raised.value.offset, raised.value.status) == (1, 0, "damaged")


def test_views_that_are_not_one_flat_run():
    payload = text_payload(20000)
    strided = memoryview(payload * 2)[::2]  # every other byte
    shaped = memoryview(bytearray(payload)).cast("B", [len(payload) // 8, 8])
    for view in (strided, shaped):
        assert quarnel.compress(view) == quarnel.compress(view.tobytes())
        assert quarnel.decompress(quarnel.compress(view)) == view.tobytes()
