# The tools reach the library only through include/quarnel/. Their own
# headers are spelled "pack/x.h", "platform/x.h", so the source tree's root
# cannot be on their include path: it would let "codec/x.h" in as well.
# Instead each folder they may use is reached through a directory of the
# build tree that holds nothing but a link to that folder.
function(quarnel_include_folder target scope folder)
  set(view ${PROJECT_BINARY_DIR}/source_folders/${folder})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${view}>)
endfunction()
