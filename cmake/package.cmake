# Debian packages from `cpack -G DEB` (scripts/package.sh makes them in a
# release build configured for /usr and runs lintian): one package per
# install component, named as Debian names them.
#   quarnel          the two tools, their manual pages, the bash completion
#   libquarnel1      libquarnel.so.1
#   libquarnel-dev   headers, libquarnel.a, the .so link, CMake and pkg-config files
#   python3-quarnel  the Python module (Architecture: all), on libquarnel1
# Each carries the copyright file and the changelog in /usr/share/doc/<package>.
option(QUARNEL_DEBIAN_DOCS "Install the copyright file and changelog Debian packages carry" OFF)

# A native package: the packaging is part of the sources, so the version has
# no Debian revision and the changelog is changelog.gz.
set(QUARNEL_DEBIAN_VERSION ${PROJECT_VERSION})
set(quarnel_package_tools quarnel)
set(quarnel_package_runtime libquarnel${PROJECT_VERSION_MAJOR})
set(quarnel_package_development libquarnel-dev)
set(quarnel_package_python python3-quarnel)

if(QUARNEL_DEBIAN_DOCS)
  set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${changelog})
  foreach(component tools runtime development python)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${changelog}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${quarnel_package_${component}}
      COMPONENT ${component})
  endforeach()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT tools)
endif()

set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VENDOR "the quarnel authors")
set(CPACK_PACKAGE_CONTACT "the quarnel authors <quarnel@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL tools runtime development python)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE quarnel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${quarnel_package_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
"examine, pack and unpack files of compressed sections
A file of sections is a plain run of compressed sections, each a 10-byte
header followed by its data, with a checksum per section.
.
quarnel walks such a file interactively: it shows each section's header,
decodes the section, checks its checksum and saves the decoded bytes to a
file you name.
.
quarnel-pack does the same from scripts and on several threads: it creates
files of sections at the exact optimum of the format, lists them as a table
or as JSON, tests them and extracts their sections.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${quarnel_package_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader cache is refreshed by a trigger, not by maintainer scripts.
# CPack writes postinst and postrm scripts that call ldconfig unless this
# list names files of those names; naming ones that do not exist leaves the
# package without them (CPack then warns that it adds no such file).
#
# The symbols file lists every symbol the library exports with the version
# that brought it (tests/library/check_symbols.sh holds it to the library),
# so that programs built against libquarnel1 depend on the version that has
# what they use.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
  ${PROJECT_SOURCE_DIR}/packaging/debian/symbols
  ${PROJECT_BINARY_DIR}/debian/no-maintainer-scripts/postinst
  ${PROJECT_BINARY_DIR}/debian/no-maintainer-scripts/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"codec for files of compressed sections (shared library)
libquarnel encodes one section at the exact optimum of the format and
decodes one section, checking its checksum, in buffers the caller owns. Its
decoder never reads or writes outside them, on any input.
.
This package holds the shared library, with a C interface callable from C,
C++ and any language with a C foreign-function interface.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${quarnel_package_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${quarnel_package_runtime} (= ${QUARNEL_DEBIAN_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"codec for files of compressed sections (development files)
libquarnel encodes one section at the exact optimum of the format and
decodes one section, checking its checksum, in buffers the caller owns. Its
decoder never reads or writes outside them, on any input.
.
This package holds the C and C++ headers, the static library, the CMake
package (find_package(quarnel)) and the pkg-config file.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${quarnel_package_python})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
# Byte-compiled on installation and cleaned on removal, as Debian's Python
# packages are.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/python3-quarnel/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/python3-quarnel/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "${quarnel_package_runtime} (>= ${QUARNEL_DEBIAN_VERSION}), python3:any")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
"codec for files of compressed sections (Python 3 module)
The Python module quarnel reads and writes files of compressed sections in
the manner of the standard gzip and lzma modules: compress and decompress
whole payloads, walk a file section by section with each section's verdict,
and open a file as a stream of its payload, in bounded memory.
.
It calls the shared library libquarnel through ctypes.")

# CPack writes no Multi-Arch field; the library package gets its
# `Multi-Arch: same` once it is made (cmake/deb_multiarch.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_multiarch.cmake)
set(CPACK_QUARNEL_MULTIARCH_PACKAGES ${quarnel_package_runtime})

include(CPack)
