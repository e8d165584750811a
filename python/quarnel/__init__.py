"""Files of compressed sections, in the manner of Python's gzip and lzma
modules, over libquarnel.so.1 (or the library file that the variable
QUARNEL_LIBRARY names).

    compress(data) -> bytes        the payload as a file of sections
    decompress(data) -> bytes      the payload back; QuarnelError if not sound
    sections(source)               each entry: header fields, verdict, bytes
    open(file, mode="rb")          a stream of the payload, read or written
    scan(source)                   runs of sound sections found anywhere
"""
from ._codec import compress, decompress
from ._file import QuarnelFile, open  # noqa: A004
from ._library import SECTION_MAX, version as library_version
from ._scan import Run, scan
from ._sections import Section, QuarnelError, TRAILING_BYTES, sections

__version__ = "1.0"
__all__ = [
    "compress",
    "decompress",
    "sections",
    "scan",
    "Run",
    "open",
    "QuarnelFile",
    "QuarnelError",
    "Section",
    "SECTION_MAX",
    "TRAILING_BYTES",
    "library_version",
]
