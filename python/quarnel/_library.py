"""libquarnel.so.1 through ctypes: the calls this module makes, with their
C prototypes, and the record quarnel_walk fills."""
import ctypes
import os

# The variable names a library file to load instead of the one the system
# finds (a build tree's, or one under a prefix of your own).
LIBRARY_VARIABLE = "QUARNEL_LIBRARY"
LIBRARY_NAME = "libquarnel.so.1"

SECTION_MAX = 65535
HEADER_SIZE = 10

ERROR_OUT_OF_MEMORY = -9
STATUS_OK = 0
STATUS_TRAILING_BYTES = 5
FAULT_NONE = 0


class Walked(ctypes.Structure):
    """struct quarnel_section: one entry of a walk."""

    _fields_ = [
        ("offset", ctypes.c_uint64),
        ("size", ctypes.c_uint64),
        ("header", ctypes.c_ubyte * HEADER_SIZE),
        ("ch", ctypes.c_uint8),
        ("checksum", ctypes.c_uint8),
        ("unpacked_size", ctypes.c_uint32),
        ("packed_size", ctypes.c_uint32),
        ("data_length", ctypes.c_uint32),
        ("status", ctypes.c_int32),
        ("fault", ctypes.c_int32),
        ("computed_checksum", ctypes.c_int32),
        ("unread_bytes", ctypes.c_int32),
        ("missing_bytes", ctypes.c_uint32),
    ]


_size = ctypes.c_size_t
_pointer = ctypes.c_void_p
_PROTOTYPES = {
    "quarnel_compress_bound": (ctypes.c_int64, [_size]),
    "quarnel_compress": (ctypes.c_int64, [_pointer, _size, _pointer, _size]),
    "quarnel_encode_prefix": (
        ctypes.c_int64,
        [_pointer, _size, _pointer, _size, ctypes.POINTER(_size)],
    ),
    "quarnel_decompressed_size": (ctypes.c_int64, [_pointer, _size]),
    "quarnel_decompress": (ctypes.c_int64, [_pointer, _size, _pointer, _size]),
    "quarnel_walk": (
        ctypes.c_int64,
        [_pointer, _size, _size, ctypes.POINTER(Walked), _pointer, _size],
    ),
    "quarnel_status_name": (ctypes.c_char_p, [ctypes.c_int32]),
    "quarnel_fault_name": (ctypes.c_char_p, [ctypes.c_int32]),
    "quarnel_error_name": (ctypes.c_char_p, [ctypes.c_int64]),
    "quarnel_version_string": (ctypes.c_char_p, []),
}


def _load():
    path = os.environ.get(LIBRARY_VARIABLE) or LIBRARY_NAME
    try:
        lib = ctypes.CDLL(path)
    except OSError as error:
        raise ImportError(f"quarnel: cannot load {path}: {error}") from error
    for name, (restype, argtypes) in _PROTOTYPES.items():
        try:
            call = getattr(lib, name)
        except AttributeError as error:
            raise ImportError(f"quarnel: {path} has no {name}: it is too old") from error
        call.restype = restype
        call.argtypes = argtypes
    return lib


lib = _load()


def error_name(code):
    return lib.quarnel_error_name(code).decode()


def status_name(status):
    return lib.quarnel_status_name(status).decode()


def fault_name(fault):
    return lib.quarnel_fault_name(fault).decode()


def version():
    return lib.quarnel_version_string().decode()


def raise_for_code(code):
    """An error code of a call whose arguments were right: the library ran
    out of memory, or something that should not happen."""
    name = error_name(code)
    if code == ERROR_OUT_OF_MEMORY:
        raise MemoryError(f"libquarnel: {name}")
    raise RuntimeError(f"libquarnel: {name}")


def readable(data):
    """What a call may read `data` through without copying, when it can:
    (address or bytes, size, keep-alive object)."""
    if isinstance(data, bytes):
        return data, len(data), data
    view = memoryview(data)
    if view.c_contiguous and not view.readonly and view.nbytes:
        view = view.cast("B")
        array = (ctypes.c_char * view.nbytes).from_buffer(view)
        return ctypes.addressof(array), view.nbytes, array
    copy = view.tobytes()
    return copy, len(copy), copy


def writable(buffer, offset=0):
    """The address of buffer[offset:] (a bytearray), and the ctypes array that
    holds the buffer's export: drop it before the bytearray is resized."""
    size = len(buffer) - offset
    if size == 0:
        return None, None
    array = (ctypes.c_char * size).from_buffer(buffer, offset)
    return ctypes.addressof(array), array
