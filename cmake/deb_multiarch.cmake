# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# the packages named in CPACK_QUARNEL_MULTIARCH_PACKAGES get the field
# `Multi-Arch: same`, which CPack cannot write, so that the library of
# several architectures can be installed side by side. Each is unpacked,
# the field added after Architecture, and packed again with dpkg-deb.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(file_name ${deb} NAME)
  string(REGEX REPLACE "_.*" "" package ${file_name})
  if(NOT package IN_LIST CPACK_QUARNEL_MULTIARCH_PACKAGES)
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/multiarch/${package})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/multiarch)
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: same\n" marked
    "${control}")
  if(marked STREQUAL control)
    message(FATAL_ERROR "${file_name}: no Architecture field to follow")
  endif()
  file(WRITE ${tree}/DEBIAN/control "${marked}")
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
