# Builds the Windows setup with makensis from packaging/win32/tovika.nsi, when it is missing or
# older than what goes into it. Run with cmake -P by packaging/win32/CMakeLists.txt:
#
#   cmake -DMAKENSIS=… -DSTRIP=…/x86_64-w64-mingw32-strip -DSCRIPT=…/tovika.nsi -DVERSION=0.1.1
#         -DPROGRAM=…/Tovika.exe -DLOADER=…/WebView2Loader.dll -DCATALOGUES=…/i18n -DSTAGE=<folder>
#         -DOUTPUT=…/Tovika-0.1.1-setup.exe -DREQUIRED=ON|OFF -P make_setup.cmake
#
# The program goes in without its debugging information: it is copied to STAGE and stripped
# there (STAGE/Tovika.exe is what the setup installs). The setup's languages and their texts are
# written to STAGE/languages.nsh from the catalogues (setup_languages.cmake).
#
# REQUIRED=OFF (the setup as part of every build): a build without Tovika.exe (the cross-compiled
# program needs the WebView2 SDK) gives no setup and says why. REQUIRED=ON (package-win32):
# that is an error.
foreach(var MAKENSIS STRIP SCRIPT VERSION PROGRAM LOADER CATALOGUES STAGE OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "make_setup.cmake: ${var} is not set")
  endif()
endforeach()

if(NOT EXISTS "${PROGRAM}")
  file(REMOVE "${OUTPUT}" "${OUTPUT}.inputs" "${STAGE}/Tovika.exe")
  set(why "the cross-compiled build made no ${PROGRAM} (the Windows build makes Tovika.exe only when the WebView2 SDK could be restored)")
  if(REQUIRED)
    message(FATAL_ERROR "No Windows setup: ${why}")
  endif()
  message(STATUS "Windows setup not built: ${why}")
  return()
endif()
if(NOT EXISTS "${LOADER}")
  file(REMOVE "${OUTPUT}" "${OUTPUT}.inputs")
  message(FATAL_ERROR "No Windows setup: ${LOADER} is missing beside the program (it comes from the WebView2 SDK)")
endif()

# Windows wants four numbers in a file's version resource.
if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(\\.([0-9]+))?$")
  message(FATAL_ERROR "make_setup.cmake: the version \"${VERSION}\" is not of the form 1.2.3 or 1.2.3.4")
endif()
set(version4 "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.0")
if(CMAKE_MATCH_5)
  set(version4 "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_5}")
endif()

# The setup's languages, rewritten only when a catalogue changed them.
include(${CMAKE_CURRENT_LIST_DIR}/setup_languages.cmake)
file(MAKE_DIRECTORY "${STAGE}")
set(languages "${STAGE}/languages.nsh")
tovika_setup_languages("${CATALOGUES}" "${languages}")

# Rebuilt when an input file is newer or the inputs themselves changed.
set(inputs "${VERSION}\n${PROGRAM}\n${LOADER}\n${STAGE}\n")
set(up_to_date TRUE)
if(NOT EXISTS "${OUTPUT}" OR NOT EXISTS "${OUTPUT}.inputs" OR NOT EXISTS "${STAGE}/Tovika.exe")
  set(up_to_date FALSE)
else()
  file(READ "${OUTPUT}.inputs" built_from)
  if(NOT built_from STREQUAL inputs)
    set(up_to_date FALSE)
  endif()
  foreach(input "${PROGRAM}" "${LOADER}" "${SCRIPT}" "${languages}" "${CMAKE_CURRENT_LIST_FILE}"
                "${CMAKE_CURRENT_LIST_DIR}/setup_languages.cmake")
    if("${input}" IS_NEWER_THAN "${OUTPUT}")
      set(up_to_date FALSE)
    endif()
  endforeach()
endif()
if(up_to_date)
  return()
endif()

# Written under another name and renamed at the end: a failed run leaves no half setup behind.
set(partial "${OUTPUT}.partial.exe")
file(REMOVE "${partial}" "${OUTPUT}.inputs")
file(MAKE_DIRECTORY "${STAGE}")
file(REMOVE "${STAGE}/Tovika.exe")
execute_process(
  COMMAND "${STRIP}" --strip-debug -o "${STAGE}/Tovika.exe" "${PROGRAM}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${STRIP} could not strip ${PROGRAM} (${rc}):\n${out}")
endif()
execute_process(
  COMMAND "${MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8
    "-DVERSION=${VERSION}" "-DVERSION4=${version4}"
    "-DPROGRAM=${STAGE}/Tovika.exe" "-DLOADER=${LOADER}" "-DLANGUAGES=${languages}" "-DOUTFILE=${partial}"
    "${SCRIPT}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS "${partial}")
  file(REMOVE "${partial}")
  message(FATAL_ERROR "makensis failed (${rc}):\n${out}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
file(WRITE "${OUTPUT}.inputs" "${inputs}")
message(STATUS "Windows setup: ${OUTPUT}")
