"""Whole payloads in memory: compress() and decompress()."""
from . import _library as L
from . import _sections

# No sound section decodes to more than about 88 times its size (a long copy
# of 256 bytes costs 23 bits). A file whose headers claim more than this is
# checked section by section before its output is allocated, so that a few
# forged headers cannot make decompress() ask for gigabytes.
_MOST_BELIEVED_RATIO = 100


def compress(data):
    """The payload `data` (any bytes-like object, of any size) as a file of
    sections: each section holds the longest prefix of what is left that
    fits one, byte for byte what `quarnel-pack create --split` writes."""
    source, size, keep = L.readable(data)
    bound = L.lib.quarnel_compress_bound(size)
    if bound < 0:
        raise ValueError(f"cannot compress {size} bytes: {L.error_name(bound)}")
    out = bytearray(bound)
    address, export = L.writable(out)
    written = L.lib.quarnel_compress(source, size, address, bound)
    del export, keep
    if written < 0:
        L.raise_for_code(written)
    del out[written:]
    return bytes(out)


def decompress(data):
    """The payload a file of sections holds: the decoded bytes of its
    sections joined, as `quarnel-pack extract -c` writes them. A file with a
    section that is not sound, or with trailing bytes, raises QuarnelError
    naming the first such entry. b"" decompresses to b"" (as compress(b"")
    gives b"")."""
    source, size, keep = L.readable(data)
    total = L.lib.quarnel_decompressed_size(source, size)
    if total < 0 or total > _MOST_BELIEVED_RATIO * size:
        _raise_for_first_problem(data)
    if total < 0:
        L.raise_for_code(total)
    out = bytearray(total)
    address, export = L.writable(out)
    written = L.lib.quarnel_decompress(source, size, address, total)
    del export, keep
    if written < 0:
        _raise_for_first_problem(data)
        L.raise_for_code(written)
    del out[written:]
    return bytes(out)


def _raise_for_first_problem(data):
    for section in _sections.walk_buffer(data):
        if not section.ok:
            raise _sections.QuarnelError(section)
