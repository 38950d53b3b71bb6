# One-way layers. Every layer is a library of its own whose public include root holds only its
# own folder (a folder of symbolic links under the build tree), so a file sees the headers of its
# layer and of the layers it links, and an include of a higher layer fails to compile.
#
#   tovika_layer(<target> <folder under src>...)
#
# Included by the main build and by the Windows build (win32/project), which both add src/ with
# these rules; TOVIKA_ROOT_DIR is the root of the source tree for either.
get_filename_component(TOVIKA_ROOT_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
function(tovika_layer target)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(folder ${ARGN})
    set(link ${root}/${folder})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${link})
      file(CREATE_LINK ${TOVIKA_ROOT_DIR}/src/${folder} ${link} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# Test programs are not part of `all`: `make build` builds the program and its page only, and
# `make test` builds this target as well.
add_custom_target(tovika_tests)
function(tovika_test_target)
  add_dependencies(tovika_tests ${ARGN})
endfunction()
