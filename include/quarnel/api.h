/* Marks the calls that libquarnel exports.
 *
 * On ELF systems the library is built with hidden visibility, so only what
 * carries QUARNEL_API is seen from outside it.
 *
 * On Windows the marked calls are the DLL's export table: the DLL's own
 * sources are compiled with QUARNEL_BUILDING_LIBRARY (dllexport), programs
 * that use quarnel.dll import them (dllimport), and programs linked with the
 * static library define QUARNEL_STATIC, which leaves the mark empty. The
 * CMake package's quarnel::quarnel_static target defines QUARNEL_STATIC for
 * its users; without CMake, pass -DQUARNEL_STATIC yourself. */
#ifndef QUARNEL_API_H
#define QUARNEL_API_H

#if defined(_WIN32)
#if defined(QUARNEL_STATIC)
#define QUARNEL_API
#elif defined(QUARNEL_BUILDING_LIBRARY)
#define QUARNEL_API __declspec(dllexport)
#else
#define QUARNEL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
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
