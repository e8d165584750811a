"""The entries of a file of sections, one at a time: each section's header
fields, its verdict and its decoded bytes, and last the trailing bytes, if
any. A buffer is walked where it lies; a file is read one entry at a time,
so that no more than one section is ever held."""
import ctypes
import dataclasses
import os
import typing

from . import _library as L

TRAILING_BYTES = "trailing bytes"

# The keys of one section of `quarnel-pack list --json`, in its order, and
# the attribute each is read from.
_JSON_FIELDS = (
    ("number", "number"),
    ("offset", "offset"),
    ("ch", "ch"),
    ("checksum", "checksum"),
    ("computedChecksum", "computed_checksum"),
    ("packedSize", "packed_size"),
    ("unpackedSize", "unpacked_size"),
    ("ratio", "ratio"),
    ("status", "status"),
    ("fault", "fault"),
    ("unreadBytes", "unread_bytes"),
    ("missingBytes", "missing_bytes"),
)


class QuarnelError(ValueError):
    """A file of sections that does not decode: the first entry that is not
    a sound section, with its number, offset and status."""

    def __init__(self, section):
        super().__init__(describe(section))
        self.section = section.number
        self.offset = section.offset
        self.status = section.status
        self.fault = section.fault
        self.record = section


@dataclasses.dataclass(frozen=True)
class Section:
    """One entry of a file: a section, or the 1 to 9 trailing bytes after the
    last one (status "trailing bytes", numbered as the next section would be,
    header fields None, `size` the number of bytes)."""

    number: int
    offset: int
    size: int  # bytes of the file the entry takes; the next one starts at offset + size
    header: bytes  # the 10 header bytes (trailing bytes: those bytes)
    ch: typing.Optional[int]
    checksum: typing.Optional[int]
    computed_checksum: typing.Optional[int]
    packed_size: typing.Optional[int]
    unpacked_size: typing.Optional[int]
    ratio: typing.Optional[float]
    status: str
    fault: typing.Optional[str]
    unread_bytes: typing.Optional[int]
    missing_bytes: int
    # The decoded bytes; of a section that is not ok, those the decoder
    # reached and zeros for the rest (what `quarnel-pack extract
    # --keep-broken` writes); b"" for trailing bytes.
    data: bytes = dataclasses.field(repr=False)

    @property
    def ok(self):
        return self.status == "ok"

    def as_json(self):
        """The section as `quarnel-pack list --json` shows it: the same keys,
        in the same order, with the same values. Trailing bytes are no section
        there (the file's `trailingBytes` counts them)."""
        return {key: getattr(self, name) for key, name in _JSON_FIELDS}


def describe(section):
    """What went wrong in an entry, as quarnel-pack says it."""
    where = f"offset {section.offset}"
    if section.status == TRAILING_BYTES:
        plural = "byte" if section.size == 1 else "bytes"
        return f"{where}: {section.size} trailing {plural} after the last section, too few for a header"
    if section.status == "checksum mismatch":
        detail = f"stored 0x{section.checksum:02x}, computed 0x{section.computed_checksum:02x}"
    elif section.status == "damaged":
        detail = section.fault
    elif section.status == "truncated":
        detail = f"{section.missing_bytes} data bytes missing at the end of the file"
    elif section.status == "empty":
        detail = "unpacked size 0" if section.unpacked_size == 0 else "no data bytes"
    else:
        detail = None
    text = f"section {section.number} at {where}: {section.status}"
    return f"{text} ({detail})" if detail else text


def _ratio(packed, unpacked):
    # The same three decimals as the listing prints, read back as a number.
    return None if unpacked == 0 else float(f"{packed / unpacked:.3f}")


def _record(walked, number, offset, decoded):
    if walked.status == L.STATUS_TRAILING_BYTES:
        size = walked.size
        return Section(number, offset, size, bytes(walked.header[:size]), None, None, None,
                       None, None, None, TRAILING_BYTES, None, None, 0, b"")
    computed = walked.computed_checksum
    unread = walked.unread_bytes
    return Section(
        number=number,
        offset=offset,
        size=walked.size,
        header=bytes(walked.header),
        ch=walked.ch,
        checksum=walked.checksum,
        computed_checksum=None if computed < 0 else computed,
        packed_size=walked.packed_size,
        unpacked_size=walked.unpacked_size,
        ratio=_ratio(walked.packed_size, walked.unpacked_size),
        status=L.status_name(walked.status),
        fault=None if walked.fault == L.FAULT_NONE else L.fault_name(walked.fault),
        unread_bytes=None if unread < 0 else unread,
        missing_bytes=walked.missing_bytes,
        data=decoded,
    )


class _Walker:
    """quarnel_walk over one buffer, decoding into one scratch buffer."""

    def __init__(self):
        self.walked = L.Walked()
        self.scratch = ctypes.create_string_buffer(L.SECTION_MAX)

    def entry(self, source, size, offset):
        """(bytes the entry takes, or 0 at the end; the walked record; its
        decoded bytes)."""
        taken = L.lib.quarnel_walk(source, size, offset, ctypes.byref(self.walked),
                                   self.scratch, L.SECTION_MAX)
        if taken < 0:
            L.raise_for_code(taken)
        if taken == 0:
            return 0, self.walked, b""
        decoded = b""
        if self.walked.status != L.STATUS_TRAILING_BYTES:
            decoded = ctypes.string_at(self.scratch, self.walked.unpacked_size)
        return taken, self.walked, decoded


def walk_buffer(data):
    """Every entry of a whole file held in memory."""
    source, size, keep = L.readable(data)
    walker = _Walker()
    offset, number = 0, 1
    while True:
        taken, walked, decoded = walker.entry(source, size, offset)
        if taken == 0:
            break
        yield _record(walked, number, offset, decoded)
        offset += taken
        number += 1
    del keep


def _read_full(stream, count):
    """Up to count bytes: fewer only at the end of the stream (a pipe or a
    socket may give less at a time)."""
    chunks = []
    left = count
    while left > 0:
        chunk = stream.read(left)
        if not chunk:
            break
        chunks.append(chunk)
        left -= len(chunk)
    return chunks[0] if len(chunks) == 1 else b"".join(chunks)


def walk_stream(stream):
    """Every entry of a file read strictly forward from a binary stream: a
    header, then the data it states, each entry walked on its own."""
    walker = _Walker()
    offset, number = 0, 1
    while True:
        entry = _read_full(stream, L.HEADER_SIZE)
        if len(entry) == L.HEADER_SIZE:
            packed = int.from_bytes(entry[8:10], "big")
            data_length = (packed - L.HEADER_SIZE) % 65536
            entry += _read_full(stream, data_length)
        taken, walked, decoded = walker.entry(entry, len(entry), 0)
        if taken == 0:
            return
        yield _record(walked, number, offset, decoded)
        offset += taken
        number += 1


def sections(source):
    """Yields every entry of a file of sections, in file order, as Section
    records: the sections, each with its decoded bytes, and, when
    1 to 9 bytes follow the last section, a last record of status
    "trailing bytes". `source` is a path (str or os.PathLike), a bytes-like
    object holding the whole file, or a binary file object, read forward
    one section at a time (offsets count from where it stood)."""
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as stream:
            yield from walk_stream(stream)
    elif hasattr(source, "read"):
        yield from walk_stream(source)
    else:
        yield from walk_buffer(source)
