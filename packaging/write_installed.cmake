# Runs at install time (cmake --install): writes the desktop entry and the uninstall script for
# the final prefix. TOVIKA_INSTALLED_FILES lists every installed file relative to the prefix.

set(prefix "${CMAKE_INSTALL_PREFIX}")
set(root "$ENV{DESTDIR}${prefix}")

# A path as one word of a POSIX shell: in single quotes, each ' written as '\''.
function(sh_quote out text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

# The Exec value that runs `program` with no arguments: double-quoted with ", `, $ and \ escaped
# and % doubled, then escaped again as a key-file string (backslashes doubled).
function(desktop_exec out program)
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "\"" "\\\"" program "${program}")
  string(REPLACE "`" "\\`" program "${program}")
  string(REPLACE "$" "\\$" program "${program}")
  string(REPLACE "%" "%%" program "${program}")
  set(value "\"${program}\"")
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# --- the desktop entry ---
desktop_exec(exec "${prefix}/bin/tovika")
file(WRITE "${root}/share/applications/tovika.desktop"
"[Desktop Entry]
Type=Application
Version=1.0
Name=${TOVIKA_PRODUCT_NAME}
Comment=Desktop pet with a pomodoro timer and reminders
Exec=${exec}
Icon=tovika
Terminal=false
Categories=Utility;
StartupNotify=false
")
message(STATUS "Installing: ${root}/share/applications/tovika.desktop")

# --- the uninstaller ---
set(removals "")
set(folders "")
foreach(rel IN LISTS TOVIKA_INSTALLED_FILES)
  if(rel STREQUAL "bin/uninstall")
    continue()  # removed last, by itself
  endif()
  sh_quote(q "${prefix}/${rel}")
  string(APPEND removals "remove ${q}\n")
  # The folders that hold it, below the prefix, deepest first.
  get_filename_component(dir "${rel}" DIRECTORY)
  while(dir)
    list(APPEND folders "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(APPEND folders bin)
list(REMOVE_DUPLICATES folders)
# Deepest first: sort by the number of path components, most first.
set(keyed "")
foreach(f IN LISTS folders)
  string(REGEX MATCHALL "/" slashes "${f}")
  list(LENGTH slashes depth)
  math(EXPR key "50 - ${depth}")  # two digits for any sensible depth, fewer for deeper folders
  list(APPEND keyed "${key}|${f}")
endforeach()
list(SORT keyed)
set(rmdirs "")
foreach(k IN LISTS keyed)
  string(REGEX REPLACE "^[0-9]+\\|" "" f "${k}")
  sh_quote(q "${prefix}/${f}")
  string(APPEND rmdirs "tidy ${q}\n")
endforeach()
sh_quote(self "${prefix}/bin/uninstall")

file(WRITE "${root}/bin/uninstall"
"#!/bin/sh
# Uninstalls ${TOVIKA_PRODUCT_NAME} ${TOVIKA_VERSION}: removes the files that the installation put in place
# and the autostart entry, then this script. The settings and statistics stay where they are.
# Written by the installation; it removes nothing it does not name.
set -u

remove() {
  if [ -e \"$1\" ] || [ -L \"$1\" ]; then
    rm -f -- \"$1\" || echo \"uninstall: could not remove $1\" >&2
  fi
}
# A folder goes only when it is empty (a folder with anything else in it stays).
tidy() {
  rmdir -- \"$1\" 2>/dev/null || true
}

${removals}
# The autostart entry the program writes when the user switches autostart on.
config=\"\${XDG_CONFIG_HOME:-}\"
case \"$config\" in
  /*) ;;
  *) config=\"\${HOME:+$HOME/.config}\" ;;
esac
if [ -n \"$config\" ]; then
  remove \"$config/autostart/${TOVIKA_PRODUCT_NAME}.desktop\"
fi

remove ${self}
${rmdirs}exit 0
")
file(CHMOD "${root}/bin/uninstall" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
message(STATUS "Installing: ${root}/bin/uninstall")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/share/applications/tovika.desktop" "${root}/bin/uninstall")
