# What `cmake --install` puts under the prefix, in four components (the
# four Debian packages): `tools` (quarnel, quarnel-pack, their manual
# pages, the bash completion), `runtime` (libquarnel.so.1), `development`
# (headers, libquarnel.a, the libquarnel.so link, the CMake package and
# quarnel.pc) and `python` (the Python module, which loads the runtime's
# library). The tools link libquarnel.a, so they need no runtime.
include(CMakePackageConfigHelpers)

set(QUARNEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quarnel)

# On Windows the DLL goes to bin/ and its import library to lib/.
install(TARGETS quarnel_shared EXPORT quarnelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_SKIP
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS quarnel_shared EXPORT quarnelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development NAMELINK_ONLY)
install(TARGETS quarnel_codec EXPORT quarnelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES
    ${PROJECT_SOURCE_DIR}/include/quarnel/api.h
    ${PROJECT_SOURCE_DIR}/include/quarnel/command_stream.h
    ${PROJECT_SOURCE_DIR}/include/quarnel/decode.h
    ${PROJECT_SOURCE_DIR}/include/quarnel/encode.h
    ${PROJECT_SOURCE_DIR}/include/quarnel/payload.h
    ${PROJECT_SOURCE_DIR}/include/quarnel/payload_stream.h
    ${PROJECT_SOURCE_DIR}/include/quarnel/quarnel.h
    ${PROJECT_SOURCE_DIR}/include/quarnel/section_check.h
    ${PROJECT_SOURCE_DIR}/include/quarnel/section_header.h
    ${PROJECT_SOURCE_DIR}/include/quarnel/section_walk.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarnel COMPONENT development)

# find_package(quarnel 1 CONFIG): quarnel::quarnel is the shared library,
# quarnel::quarnel_static the static one (which needs a C++ linker).
install(EXPORT quarnelTargets NAMESPACE quarnel:: FILE quarnelTargets.cmake
  DESTINATION ${QUARNEL_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quarnelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quarnelConfig.cmake INSTALL_DESTINATION ${QUARNEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quarnelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quarnelConfig.cmake
    ${PROJECT_BINARY_DIR}/quarnelConfigVersion.cmake
  DESTINATION ${QUARNEL_CMAKE_DIR} COMPONENT development)

# pkg-config --cflags --libs quarnel. The paths are made relative to the
# .pc file, so the prefix can be moved.
file(RELATIVE_PATH QUARNEL_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
  ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/quarnel.pc.in ${PROJECT_BINARY_DIR}/quarnel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quarnel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The tools, when they are built.
if(QUARNEL_BUILD_TOOLS)
  # Manual pages are installed compressed, without a time stamp in the gzip
  # header, so that the same sources give the same bytes.
  function(install_manual_page page)
    get_filename_component(name ${page} NAME)
    set(compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND gzip -9 -n -c ${page} > ${compressed}
      DEPENDS ${page} VERBATIM)
    add_custom_target(manual_page_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endfunction()
  install_manual_page(${PROJECT_SOURCE_DIR}/examiner/quarnel.1)
  install_manual_page(${PROJECT_SOURCE_DIR}/pack/quarnel-pack.1)

  install(FILES ${PROJECT_SOURCE_DIR}/pack/quarnel-pack.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quarnel-pack
    COMPONENT tools)

  install(TARGETS quarnel quarnel-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

# The Python module, pure Python: where Debian's python3 finds modules of
# every Python 3 version (under a prefix of your own, PYTHONPATH names it).
set(QUARNEL_PYTHON_DIR lib/python3/dist-packages CACHE STRING
  "Where the Python module is installed, relative to the prefix")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/quarnel DESTINATION ${QUARNEL_PYTHON_DIR}
  COMPONENT python FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)

# The viewer page (scripts/viewer.sh builds it with emscripten), when given:
# one self-contained HTML file, opened in a browser from the disk.
set(QUARNEL_VIEWER_PAGE "" CACHE FILEPATH "The built quarnel-viewer.html to install, if any")
if(QUARNEL_VIEWER_PAGE)
  install(FILES ${QUARNEL_VIEWER_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/quarnel COMPONENT tools)
endif()
