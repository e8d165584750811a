/* libquarnel: the section codec as a C library, callable from C99 and from
 * any language with a C foreign-function interface.
 *
 * A section is a 10-byte header followed by its compressed data; a file is
 * nothing but sections laid end to end. These calls encode and decode one
 * section, or a payload of any length as a whole file of sections, and walk
 * such a file section by section, in buffers that the caller owns.
 *
 * Promises, for every call and every input whatsoever: nothing is read
 * outside [src, src + src_size) or [section, section + section_size) and
 * nothing is written outside [dst, dst + dst_capacity); no C++ exception
 * leaves the library; nothing is allocated that the caller must free; no
 * result depends on an earlier call, so any thread may call at any time. A
 * pointer may be NULL only when its size is 0. Decoding works in about
 * 144 KB of stack (a section cut short by the end of its buffer 64 KB more);
 * a walk that decodes without a destination allocates its working memory on
 * the heap and frees it. Encoding works in about 3.3 MB of heap that each
 * calling thread takes at its first encoding and keeps until it ends, so
 * that quarnel_encode_section then allocates nothing.
 *
 * Errors are negative int64_t codes; quarnel_error_name gives each a text. */
#ifndef QUARNEL_QUARNEL_H
#define QUARNEL_QUARNEL_H

#include <stddef.h>
#include <stdint.h>

#include "quarnel/api.h"

#define QUARNEL_VERSION_MAJOR 1
#define QUARNEL_VERSION_MINOR 0
#define QUARNEL_VERSION_STRING "1.0"

/* The largest section, header included, and the largest decoded size. */
#define QUARNEL_SECTION_MAX 65535

/* The section is cut short: fewer bytes than its header, or than the
 * header's compressedSize says. */
#define QUARNEL_ERROR_TRUNCATED (-1)
/* Decoding: the header states 0 decoded bytes or 0 data bytes.
 * Encoding: src_size is 0 (a section holds at least one byte). */
#define QUARNEL_ERROR_EMPTY (-2)
/* The stream breaks the format (it runs out, overflows its output or copies
 * from beyond it). */
#define QUARNEL_ERROR_DAMAGED (-3)
/* The stream decodes, but not to the checksum in its header. */
#define QUARNEL_ERROR_CHECKSUM_MISMATCH (-4)
/* dst_capacity is smaller than the section (encoding) or its decoded size
 * (decoding); nothing useful was written. */
#define QUARNEL_ERROR_CAPACITY_TOO_SMALL (-5)
/* Encoding: src_size is more than QUARNEL_SECTION_MAX. */
#define QUARNEL_ERROR_INPUT_TOO_LARGE (-6)
/* Encoding: even the shortest stream for src does not fit in one section. */
#define QUARNEL_ERROR_SECTION_TOO_LARGE (-7)
/* A pointer is NULL while its size is not 0. */
#define QUARNEL_ERROR_NULL_BUFFER (-8)
/* The library's working memory could not be had. */
#define QUARNEL_ERROR_OUT_OF_MEMORY (-9)
/* A file of sections ends in 1 to 9 bytes after its last section, too few
 * for a header. */
#define QUARNEL_ERROR_TRAILING_BYTES (-10)
/* A walk's offset lies past the end of its buffer. */
#define QUARNEL_ERROR_BAD_OFFSET (-11)

/* What a walk says about each entry (quarnel_section.status), with the
 * names quarnel_status_name gives: the verdicts of `quarnel-pack list`. */
#define QUARNEL_STATUS_OK 0
#define QUARNEL_STATUS_CHECKSUM_MISMATCH 1
#define QUARNEL_STATUS_DAMAGED 2
#define QUARNEL_STATUS_TRUNCATED 3
#define QUARNEL_STATUS_EMPTY 4
#define QUARNEL_STATUS_TRAILING_BYTES 5

/* Why the decoding of a damaged section stopped (quarnel_section.fault). */
#define QUARNEL_FAULT_NONE 0
#define QUARNEL_FAULT_STREAM_EXHAUSTED 1
#define QUARNEL_FAULT_OUTPUT_OVERFLOW 2
#define QUARNEL_FAULT_COPY_OUT_OF_RANGE 3

/* One entry of a walk over a file of sections: a section, or the 1 to 9
 * trailing bytes after the last one. */
typedef struct quarnel_section {
  uint64_t offset;           /* of the entry (its header) in the buffer */
  uint64_t size;             /* bytes of the buffer it takes: the next entry is at offset + size */
  unsigned char header[10];  /* the header bytes (trailing bytes: those bytes, then zeros) */
  uint8_t ch;                /* header byte 0 */
  uint8_t checksum;          /* header byte 1 */
  uint32_t unpacked_size;    /* decompressedSize, bytes 4-5 big-endian */
  uint32_t packed_size;      /* compressedSize, bytes 8-9 big-endian, header included */
  uint32_t data_length;      /* (packed_size - 10) mod 65536 */
  int32_t status;            /* QUARNEL_STATUS_* */
  int32_t fault;             /* QUARNEL_FAULT_* */
  int32_t computed_checksum; /* low 8 bits of the decoder's checksum; -1 when not decoded */
  int32_t unread_bytes;      /* data bytes the decoder never fetched; -1 when not decoded */
  uint32_t missing_bytes;    /* data bytes the buffer ends before (truncated) */
} quarnel_section;

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes src_size bytes of src (1 to QUARNEL_SECTION_MAX) into one whole
 * section at dst: header and data, at the exact optimum, unused header bytes
 * 0. Returns the section's size in bytes, or a negative error code. A
 * dst_capacity of QUARNEL_SECTION_MAX is always enough. */
QUARNEL_API int64_t quarnel_encode_section(const unsigned char* src, size_t src_size,
                                           unsigned char* dst,
                                           size_t dst_capacity) QUARNEL_NOEXCEPT;

/* Decodes the one section at the start of section (bytes after it are
 * ignored) into dst. Returns the number of decoded bytes written to dst when
 * the section is sound, or a negative error code: QUARNEL_ERROR_TRUNCATED,
 * _EMPTY, _CAPACITY_TOO_SMALL, _DAMAGED or _CHECKSUM_MISMATCH, tested in
 * that order. After _DAMAGED or _CHECKSUM_MISMATCH, dst holds what was
 * decoded; bytes not reached are left as they were. The section's size is
 * 10 plus the data length its header gives. */
QUARNEL_API int64_t quarnel_decode_section(const unsigned char* section, size_t section_size,
                                           unsigned char* dst,
                                           size_t dst_capacity) QUARNEL_NOEXCEPT;

/* The most bytes quarnel_compress can write for src_size payload bytes
 * (data with no repeats within a copy's reach needs them all), or
 * QUARNEL_ERROR_INPUT_TOO_LARGE when that would not fit in an int64_t. */
QUARNEL_API int64_t quarnel_compress_bound(size_t src_size) QUARNEL_NOEXCEPT;

/* Encodes a payload of any size as a run of sections at dst, byte for byte
 * what `quarnel-pack create --split` writes for it: each section holds the
 * longest prefix of what is left that fits in one. Returns the bytes
 * written (0 for an empty payload) or a negative error code:
 * QUARNEL_ERROR_CAPACITY_TOO_SMALL when they do not fit in dst_capacity (a
 * capacity of quarnel_compress_bound(src_size) always suffices), _NULL_BUFFER
 * or _OUT_OF_MEMORY. */
QUARNEL_API int64_t quarnel_compress(const void* src, size_t src_size, void* dst,
                                     size_t dst_capacity) QUARNEL_NOEXCEPT;

/* Encodes one section at dst holding the longest prefix of src that fits,
 * as --split chooses it, and sets *consumed to that prefix's length (0 on an
 * error). Returns the section's size or a negative error code:
 * QUARNEL_ERROR_EMPTY for a src_size of 0, _CAPACITY_TOO_SMALL (a capacity of
 * QUARNEL_SECTION_MAX always suffices), _NULL_BUFFER (consumed too may not
 * be NULL) or _OUT_OF_MEMORY. */
QUARNEL_API int64_t quarnel_encode_prefix(const void* src, size_t src_size, void* dst,
                                          size_t dst_capacity,
                                          size_t* consumed) QUARNEL_NOEXCEPT;

/* The sum of the decoded sizes of the file's sections, from their headers
 * alone (nothing is decoded, so it says nothing of their soundness), or
 * QUARNEL_ERROR_TRUNCATED when the last section is cut short,
 * _TRAILING_BYTES when 1 to 9 bytes follow it, or _NULL_BUFFER. An empty
 * file holds 0 bytes. */
QUARNEL_API int64_t quarnel_decompressed_size(const void* src, size_t src_size) QUARNEL_NOEXCEPT;

/* Decodes the file of sections at src into dst, their decoded bytes joined
 * in file order, as `quarnel-pack extract -c` writes them. Returns the bytes
 * written (0 for an empty file) or a negative error code: the first section
 * that is not ok ends the call with its verdict (QUARNEL_ERROR_EMPTY,
 * _TRUNCATED, _DAMAGED, _CHECKSUM_MISMATCH), as do trailing bytes after the
 * last section (_TRAILING_BYTES); a section whose decoded bytes do not fit
 * in what is left of dst_capacity gives _CAPACITY_TOO_SMALL (each section's
 * verdict comes before its room: a broken section without room is named
 * as broken). Also _NULL_BUFFER or _OUT_OF_MEMORY. After an error dst holds
 * the decoded bytes of the sections before, then unspecified bytes. */
QUARNEL_API int64_t quarnel_decompress(const void* src, size_t src_size, void* dst,
                                       size_t dst_capacity) QUARNEL_NOEXCEPT;

/* Describes the entry of the file at src + offset in *section and returns
 * its size (> 0); returns 0 when offset == src_size (the walk is over), or a
 * negative error code: QUARNEL_ERROR_BAD_OFFSET when offset > src_size,
 * _NULL_BUFFER (for a NULL section too), _CAPACITY_TOO_SMALL, _OUT_OF_MEMORY.
 * The entry is a section, whole or cut short by the end of the buffer
 * (status truncated; size = the bytes left), or, when 1 to 9 bytes are left,
 * the trailing bytes (status trailing bytes; size = those bytes; nothing
 * decoded). Every field says what `quarnel-pack list --json` says of it.
 *
 * When dst is not NULL the section's decoded bytes are written there,
 * bytes a damaged stream never reaches as 0 (what `quarnel-pack extract
 * --keep-broken` writes); _CAPACITY_TOO_SMALL when dst_capacity is less
 * than unpacked_size, and then neither *section nor dst is changed. When
 * dst is NULL (and dst_capacity 0) the verdict is found all the same, the
 * bytes decoded into the library's own memory.
 *
 *   for (off = 0; (n = quarnel_walk(src, size, off, &s, NULL, 0)) > 0; off += n) { ... }
 */
QUARNEL_API int64_t quarnel_walk(const void* src, size_t src_size, size_t offset,
                                 quarnel_section* section, void* dst,
                                 size_t dst_capacity) QUARNEL_NOEXCEPT;

/* A run of sound sections found by quarnel_scan: sections whose data
 * decodes without a fault, is fetched to its last byte and matches its
 * checksum, each next header right after the one before. */
typedef struct quarnel_run {
  uint64_t offset;       /* of the run's first header in the buffer */
  uint64_t length;       /* bytes of the buffer the run takes */
  uint64_t sections;     /* sections in it, at least 1 */
  uint64_t decoded_size; /* their decompressed sizes added up */
} quarnel_run;

/* Finds the first run of sound sections at or after offset in src, which
 * may hold anything. With all 0, only runs that data holding no sections
 * never showed by chance: two sections or more, or one of 64 bytes or
 * more; with all 1, every run. Returns 1 with *run filled, 0 when there
 * is none, QUARNEL_ERROR_NULL_BUFFER, or QUARNEL_ERROR_OUT_OF_MEMORY when
 * its working memory (about 128 KB, taken and freed by the call) cannot be
 * had.
 *
 *   for (off = 0; quarnel_scan(src, size, off, 0, &r) == 1; off = r.offset + r.length) { ... }
 */
QUARNEL_API int64_t quarnel_scan(const void* src, size_t src_size, size_t offset, int all,
                                 quarnel_run* run) QUARNEL_NOEXCEPT;

/* "ok", "checksum mismatch", "damaged", "truncated", "empty",
 * "trailing bytes" for the QUARNEL_STATUS_* values; "unknown" otherwise.
 * Never NULL; the text is static. */
QUARNEL_API const char* quarnel_status_name(int32_t status) QUARNEL_NOEXCEPT;

/* "none", "stream exhausted", "output overflow", "copy out of range" for
 * the QUARNEL_FAULT_* values; "unknown" otherwise. Never NULL; static. */
QUARNEL_API const char* quarnel_fault_name(int32_t fault) QUARNEL_NOEXCEPT;

/* A short English text for any code (e.g. "checksum mismatch"); "ok" for
 * codes of 0 and above. Never NULL; the text is static. */
QUARNEL_API const char* quarnel_error_name(int64_t code) QUARNEL_NOEXCEPT;

/* The library's version, QUARNEL_VERSION_STRING when headers and library
 * match. */
QUARNEL_API const char* quarnel_version_string(void) QUARNEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QUARNEL_QUARNEL_H */
