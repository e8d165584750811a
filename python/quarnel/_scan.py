"""Runs of sound sections found anywhere in data of any kind, as
`quarnel-pack scan` finds them."""
import ctypes
import dataclasses
import os

from . import _library as L


class _Run(ctypes.Structure):
    """struct quarnel_run."""

    _fields_ = [
        ("offset", ctypes.c_uint64),
        ("length", ctypes.c_uint64),
        ("sections", ctypes.c_uint64),
        ("decoded_size", ctypes.c_uint64),
    ]


L.lib.quarnel_scan.restype = ctypes.c_int64
L.lib.quarnel_scan.argtypes = [
    ctypes.c_void_p,
    ctypes.c_size_t,
    ctypes.c_size_t,
    ctypes.c_int,
    ctypes.POINTER(_Run),
]


@dataclasses.dataclass(frozen=True)
class Run:
    """Sound sections that chain: `sections` of them from `offset`, `length`
    bytes in all, decoding to `decoded_size` bytes."""

    offset: int
    length: int
    sections: int
    decoded_size: int


def scan(source, all=False):  # noqa: A002 (the command's --all)
    """The runs of sound sections in `source`, in file order: a path (str or
    os.PathLike), a bytes-like object or a binary file object, read whole.
    Lone sections under 64 bytes, which turn up by chance in machine code,
    only with all=True."""
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as stream:
            data = stream.read()
    elif hasattr(source, "read"):
        data = source.read()
    else:
        data = source
    address, size, keep = L.readable(data)
    runs = []
    found = _Run()
    offset = 0
    while True:
        code = L.lib.quarnel_scan(address, size, offset, 1 if all else 0, ctypes.byref(found))
        if code < 0:
            L.raise_for_code(code)
        if code == 0:
            break
        runs.append(Run(found.offset, found.length, found.sections, found.decoded_size))
        offset = found.offset + found.length
    del keep
    return runs
