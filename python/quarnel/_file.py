"""open(): a file of sections read or written as a stream of its payload,
in memory bounded by a few sections whatever the file's size."""
import builtins
import ctypes
import io
import os

from . import _library as L
from . import _sections


class _SectionReader(io.RawIOBase):
    """The payload of a file of sections, decoded one section at a time as
    it is read. The first entry that is not a sound section raises
    QuarnelError when the reading reaches it, and on every read after."""

    def __init__(self, stream):
        super().__init__()
        self._entries = _sections.walk_stream(stream)
        self._pending = memoryview(b"")
        self._error = None
        self._ended = False

    def readable(self):
        return True

    def _next_section(self):
        """Makes the next section's bytes pending; False at the end."""
        if self._error is not None:
            raise self._error
        if self._ended:
            return False
        entry = next(self._entries, None)
        if entry is None:
            self._ended = True
            return False
        if not entry.ok:
            self._error = _sections.QuarnelError(entry)
            raise self._error
        self._pending = memoryview(entry.data)
        return True

    def readinto(self, buffer):
        while not self._pending:
            if not self._next_section():
                return 0
        view = memoryview(buffer).cast("B")
        count = min(len(view), len(self._pending))
        view[:count] = self._pending[:count]
        self._pending = self._pending[count:]
        return count

    def readall(self):
        chunks = [bytes(self._pending)]
        self._pending = memoryview(b"")
        while self._next_section():
            chunks.append(self._pending.obj)
            self._pending = memoryview(b"")
        return b"".join(chunks)


class _SectionWriter:
    """A payload written in pieces becomes the sections compress() would
    make of it all: a section is cut only once a whole section's worth of
    bytes (QUARNEL_SECTION_MAX) is held, since the piece a section takes
    is chosen from at most that many; the rest is cut at close."""

    # Bytes held at most: enough to cut a section with room for the next.
    _HOLD = 2 * L.SECTION_MAX

    def __init__(self, stream):
        self._stream = stream
        self._held = bytearray()
        self._section = ctypes.create_string_buffer(L.SECTION_MAX)
        self._consumed = ctypes.c_size_t()

    def write(self, data):
        with memoryview(data) as view:
            if not view.c_contiguous:
                view = memoryview(view.tobytes())
            view = view.cast("B")
            start = 0
            while start < len(view):
                take = min(len(view) - start, self._HOLD - len(self._held))
                self._held += view[start : start + take]
                start += take
                self._cut(final=False)
            return len(view)

    def finish(self):
        self._cut(final=True)

    def _cut(self, final):
        start = 0
        while len(self._held) - start >= L.SECTION_MAX or (final and start < len(self._held)):
            start += self._cut_one(start)
        del self._held[:start]

    def _cut_one(self, start):
        address, export = L.writable(self._held, start)
        size = L.lib.quarnel_encode_prefix(address, len(self._held) - start, self._section,
                                           L.SECTION_MAX, ctypes.byref(self._consumed))
        del export
        if size < 0:
            L.raise_for_code(size)
        self._stream.write(ctypes.string_at(self._section, size))
        return self._consumed.value


def _binary_mode(mode):
    """'r', 'w', 'x' or 'a', from a mode such as "rb" or "w"."""
    kind = mode.replace("b", "", 1)
    if kind not in ("r", "w", "x", "a"):
        raise ValueError(f"invalid mode: {mode!r}")
    return kind


class QuarnelFile(io.BufferedIOBase):
    """A file of sections as a binary stream of its payload, in the manner
    of gzip.GzipFile: read mode decodes as it goes, write mode ("w", "x",
    "a": appending adds sections after those there) encodes as it goes.
    `file` is a path or a binary file object (left open at close)."""

    def __init__(self, file, mode="rb"):
        super().__init__()
        # Closed until the file is open, for a close() at garbage collection.
        self._stream = self._reader = self._writer = None
        self._kind = _binary_mode(mode)
        if isinstance(file, (str, bytes, os.PathLike)):
            self._stream = builtins.open(file, self._kind + "b")
            self._owned = True
            self.name = os.fspath(file)
        elif hasattr(file, "read" if self._kind == "r" else "write"):
            self._stream = file
            self._owned = False
            self.name = getattr(file, "name", "")
        else:
            raise TypeError("file must be a path or a binary file object")
        self.mode = "rb" if self._kind == "r" else "wb"
        if self._kind == "r":
            self._reader = io.BufferedReader(_SectionReader(self._stream), L.SECTION_MAX)
            self._writer = None
        else:
            self._reader = None
            self._writer = _SectionWriter(self._stream)

    def __repr__(self):
        return f"<quarnel {self.name!r} {self.mode}>"

    @property
    def closed(self):
        return self._stream is None

    def _check(self, reading):
        if self.closed:
            raise ValueError("I/O operation on closed file.")
        if reading and self._reader is None:
            raise io.UnsupportedOperation("not readable")
        if not reading and self._writer is None:
            raise io.UnsupportedOperation("not writable")

    def readable(self):
        self._check_open()
        return self._reader is not None

    def writable(self):
        self._check_open()
        return self._writer is not None

    def seekable(self):
        return False

    def _check_open(self):
        if self.closed:
            raise ValueError("I/O operation on closed file.")

    def fileno(self):
        self._check_open()
        return self._stream.fileno()

    def read(self, size=-1):
        self._check(reading=True)
        return self._reader.read(size)

    def read1(self, size=-1):
        self._check(reading=True)
        return self._reader.read1(size)

    def readinto(self, buffer):
        self._check(reading=True)
        return self._reader.readinto(buffer)

    def readinto1(self, buffer):
        self._check(reading=True)
        return self._reader.readinto1(buffer)

    def peek(self, size=0):
        self._check(reading=True)
        return self._reader.peek(size)

    def readline(self, size=-1):
        self._check(reading=True)
        return self._reader.readline(size)

    def write(self, data):
        self._check(reading=False)
        return self._writer.write(data)

    def flush(self):
        """Passes the sections cut so far to the file; bytes still held (less
        than a section's worth) are cut only at close, so that the file is
        the same however the payload was written."""
        self._check_open()
        if self._writer is not None and hasattr(self._stream, "flush"):
            self._stream.flush()

    def close(self):
        """Writing: cuts the last sections and flushes them; then closes the
        file when it was opened by name."""
        if self.closed:
            return
        try:
            if self._writer is not None:
                self._writer.finish()
                if hasattr(self._stream, "flush"):
                    self._stream.flush()
        finally:
            stream, self._stream = self._stream, None
            self._reader = self._writer = None
            if self._owned:
                stream.close()


def open(file, mode="rb", encoding=None, errors=None, newline=None):  # noqa: A001
    """A file of sections as a stream of its payload, like gzip.open: mode
    "r"/"rb" reads, "w"/"wb" writes (what is written becomes, byte for byte,
    compress() of all of it), "x"/"xb" creates, "a"/"ab" appends sections;
    with "t" ("rt", "wt", ...) the payload is text, through io.TextIOWrapper
    with `encoding`, `errors` and `newline`. `file` is a path or a binary
    file object."""
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"invalid mode: {mode!r}")
        binary = QuarnelFile(file, mode.replace("t", "", 1))
        return io.TextIOWrapper(binary, encoding, errors, newline)
    if encoding is not None or errors is not None or newline is not None:
        raise ValueError("encoding, errors and newline are for text mode only")
    return QuarnelFile(file, mode)
