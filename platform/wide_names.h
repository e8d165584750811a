// UTF-8 names to and from the UTF-16 the Windows calls take. Windows only.
#pragma once

#include <string>

namespace quarnel::platform {

// "" for a name that is not UTF-8 or holds a NUL; callers then fail with
// EINVAL (a name that cannot be given to the system is refused whole).
std::wstring widened(const char* utf8);
std::string narrowed(const wchar_t* utf16);

// errno for the calling thread's GetLastError().
int errnoOfLastError();

}  // namespace quarnel::platform
