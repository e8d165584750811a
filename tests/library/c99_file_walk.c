/* The whole-file calls from plain C99, through the shared library: a
 * payload of two sections and a bit round-trips, and a walk over its file
 * with a broken checksum and trailing bytes names what it finds. */
#include <quarnel/quarnel.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { payloadSize = 2 * QUARNEL_SECTION_MAX + 100 };

static int fail(const char* what, int64_t code) {
  fprintf(stderr, "%s: %s\n", what, quarnel_error_name(code));
  return 1;
}

int main(void) {
  unsigned char* payload = malloc(payloadSize);
  unsigned char* back = malloc(payloadSize);
  const int64_t bound = quarnel_compress_bound(payloadSize);
  unsigned char* file = bound > 0 ? malloc((size_t)bound + 3) : NULL;
  if (payload == NULL || back == NULL || file == NULL) {
    return fail("memory", QUARNEL_ERROR_OUT_OF_MEMORY);
  }
  for (size_t i = 0; i < payloadSize; ++i) {
    payload[i] = (unsigned char)((size_t) "walk the sections "[i % 18] + i / 1000 % 3);
  }

  const int64_t packed = quarnel_compress(payload, payloadSize, file, (size_t)bound);
  if (packed <= 0) {
    return fail("compress", packed);
  }
  const int64_t unpacked = quarnel_decompress(file, (size_t)packed, back, payloadSize);
  if (unpacked != payloadSize || memcmp(back, payload, payloadSize) != 0) {
    return fail("decompress", unpacked);
  }

  /* The first section's checksum broken, three bytes more at the end. */
  file[1] ^= 0x20u;
  memcpy(file + packed, "xyz", 3);
  const size_t size = (size_t)packed + 3;
  if (quarnel_decompress(file, size, back, payloadSize) != QUARNEL_ERROR_CHECKSUM_MISMATCH) {
    fputs("a broken checksum went unnoticed\n", stderr);
    return 1;
  }
  char seen[200] = "";
  quarnel_section s;
  int64_t n;
  size_t offset = 0;
  for (; (n = quarnel_walk(file, size, offset, &s, NULL, 0)) > 0; offset += (size_t)n) {
    strcat(seen, quarnel_status_name(s.status));
    strcat(seen, ";");
  }
  if (n != 0 || offset != size || strcmp(seen, "checksum mismatch;ok;ok;trailing bytes;") != 0) {
    fprintf(stderr, "walk: %s (%s)\n", seen, quarnel_error_name(n));
    return 1;
  }
  free(payload);
  free(back);
  free(file);
  return 0;
}
