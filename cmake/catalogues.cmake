# The language catalogues compiled into the program (docs/i18n.md): every i18n/*.json becomes a
# byte array of a generated source (cmake/embed_catalogues.cmake), on every system the build
# targets. A file added to i18n/ is picked up at the next build (the folder is globbed with
# CONFIGURE_DEPENDS).
#
#   tovika_catalogue_source(<variable>)   the generated source's path, made by a rule of the
#                                         calling folder
#
# Included by src/CMakeLists.txt (the native and the Windows builds) and by the fuzz build.
get_filename_component(TOVIKA_CATALOGUE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
function(tovika_catalogue_source out_var)
  file(GLOB catalogues CONFIGURE_DEPENDS ${TOVIKA_CATALOGUE_ROOT}/i18n/*.json)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/catalogues.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${TOVIKA_CATALOGUE_ROOT}/i18n -DOUTPUT=${out}
      -P ${TOVIKA_CATALOGUE_ROOT}/cmake/embed_catalogues.cmake
    DEPENDS ${catalogues} ${TOVIKA_CATALOGUE_ROOT}/cmake/embed_catalogues.cmake
    COMMENT "Embedding the language catalogues"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
