/* libquarnel: the section codec as a C library, callable from C99 and from
 * any language with a C foreign-function interface.
 *
 * A section is a 10-byte header followed by its compressed data; a file is
 * nothing but sections laid end to end. These calls encode and decode one
 * section in buffers that the caller owns.
 *
 * Promises, for every call and every input whatsoever: nothing is read
 * outside [src, src + src_size) or [section, section + section_size) and
 * nothing is written outside [dst, dst + dst_capacity); no C++ exception
 * leaves the library; nothing is allocated that the caller must free; no
 * state is kept between calls, so any thread may call at any time. A pointer
 * may be NULL only when its size is 0. Decoding works in about 144 KB of
 * stack; encoding allocates its working memory on the heap and frees it.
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
/* Encoding: the encoder's working memory could not be had. */
#define QUARNEL_ERROR_OUT_OF_MEMORY (-9)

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
