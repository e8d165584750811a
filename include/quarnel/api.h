/* Marks the calls that libquarnel exports. The library is built with hidden
 * visibility, so only what carries QUARNEL_API is seen from outside it. */
#ifndef QUARNEL_API_H
#define QUARNEL_API_H

#if defined(__GNUC__) || defined(__clang__)
#define QUARNEL_API __attribute__((visibility("default")))
#else
#define QUARNEL_API
#endif

/* The C calls never throw; to a C++ caller they say so. */
#ifdef __cplusplus
#define QUARNEL_NOEXCEPT noexcept
#else
#define QUARNEL_NOEXCEPT
#endif

#endif /* QUARNEL_API_H */
