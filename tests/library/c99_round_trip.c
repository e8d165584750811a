/* The C interface from plain C99, through the shared library: the header
 * compiles as C99 with every warning, and a section round-trips. */
#include <quarnel/quarnel.h>

#include <stdio.h>
#include <string.h>

/* Encodes a text, its closing NUL included, into one section and decodes it back, then changes the
   stored checksum and expects the decoder to refuse the section. Each failed step prints its
   reason and returns 1, so the exit status is the verdict. */
int main(void) {
  static const char text[] = "to be or not to be, to be or not to be, that is the question";
  unsigned char section[QUARNEL_SECTION_MAX];
  unsigned char decoded[sizeof text];
  const int64_t packed =
      quarnel_encode_section((const unsigned char*)text, sizeof text, section, sizeof section);
  if (packed < 0) {
    fprintf(stderr, "encode: %s\n", quarnel_error_name(packed));
    return 1;
  }
  const int64_t unpacked = quarnel_decode_section(section, (size_t)packed, decoded, sizeof decoded);
  if (unpacked != (int64_t)sizeof text || memcmp(decoded, text, sizeof text) != 0) {
    fprintf(stderr, "decode: %s\n", quarnel_error_name(unpacked));
    return 1;
  }
  /* Byte 1 of the header holds the checksum; the data stays whole, so only the checksum comparison
     can fail. */
  section[1] ^= 1u;
  if (quarnel_decode_section(section, (size_t)packed, decoded, sizeof decoded) !=
      QUARNEL_ERROR_CHECKSUM_MISMATCH) {
    fputs("a changed checksum went unnoticed\n", stderr);
    return 1;
  }
  if (strcmp(quarnel_version_string(), QUARNEL_VERSION_STRING) != 0) {
    fputs("library and header versions differ\n", stderr);
    return 1;
  }
  return 0;
}
