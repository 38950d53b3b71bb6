# Runs at install time (cmake --install, and CPack for the Debian package): writes the desktop
# entry (TOVIKA_WRITE "desktop") or the uninstall script (TOVIKA_WRITE "uninstall") for the final
# prefix. TOVIKA_INSTALLED_FILES lists every installed file relative to the prefix.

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

if(TOVIKA_WRITE STREQUAL "desktop")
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
Keywords=pet;pomodoro;timer;reminder;break;water;
StartupNotify=false
")
  message(STATUS "Installing: ${root}/share/applications/tovika.desktop")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/share/applications/tovika.desktop")
  return()
endif()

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
sh_quote(program "${prefix}/bin/tovika")
sh_quote(product "${TOVIKA_PRODUCT_NAME}")
sh_quote(identifier "${TOVIKA_IDENTIFIER}")
set(version "${TOVIKA_VERSION}")

# The script itself; @name@ are the values above, everything else is shell as it stands.
string(CONFIGURE [=[#!/bin/sh
# Uninstalls @TOVIKA_PRODUCT_NAME@ @version@ for the user who runs it: removes the files that
# the installation put in place, everything the program keeps for the user (settings, statistics,
# the log file, the webview's own files, its files in the runtime folder) and the autostart
# entry, then this script.
# Written by the installation. It removes files by their names only, and a folder only once it is
# empty: a file that is not the program's stays, and so does the folder that holds it.
set -u

program=@program@
# The product name names the log file and the autostart entry; the identifier the data folder and
# the single-instance files; the executable's name the webview's folders.
product=@product@
identifier=@identifier@
name=tovika

remove() {
  if [ -e "$1" ] || [ -L "$1" ]; then
    rm -f -- "$1" || echo "uninstall: could not remove $1" >&2
  fi
}
# remove_matching FOLDER PATTERN: the files in FOLDER whose names match the shell pattern.
remove_matching() {
  for f in "$1"/$2; do
    remove "$f"  # a pattern that matches nothing stays as it is, and names no file
  done
}
# A folder goes only when it is empty (a folder with anything else in it stays).
tidy() {
  rmdir -- "$1" 2>/dev/null || true
}

# The program starts this script from its preferences and then ends; on its way out it may still
# write its files. They go once it has ended (or after ten seconds at most).
exe="$(readlink -f -- "$program" 2>/dev/null)" || exe=""
waited=0
while [ -n "$exe" ] && [ "$waited" -lt 100 ] && [ "$(readlink -- "/proc/$PPID/exe" 2>/dev/null)" = "$exe" ]; do
  sleep 0.1
  waited=$((waited + 1))
done

# --- the installation
@removals@
# --- the per-user folders, as the base-directory rules give them: the variable when it holds an
# absolute path, else the folder under the home folder; empty when neither is known.
home="${HOME:-}"
[ -n "$home" ] || home="$(getent passwd "$(id -u)" 2>/dev/null | cut -d: -f6)"
folder() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) [ -n "$home" ] && printf '%s\n' "$home/$2" ;;
  esac
}
config_home="$(folder "${XDG_CONFIG_HOME:-}" .config)"
data_home="$(folder "${XDG_DATA_HOME:-}" .local/share)"
cache_home="$(folder "${XDG_CACHE_HOME:-}" .cache)"

# The autostart entry the program writes when the user switches autostart on.
if [ -n "$config_home" ]; then
  remove "$config_home/autostart/$product.desktop"
fi

# The program's data folder: settings, statistics, the daily history, the pet's place (and what an
# interrupted save of any of them left), the log file.
if [ -n "$data_home" ]; then
  data="$data_home/$identifier"
  remove "$data/settings.json"
  remove "$data/stats.json"
  remove "$data/history.jsonl"
  remove "$data/window-state.json"
  remove_matching "$data" ".settings.json.tmp-*"
  remove_matching "$data" ".stats.json.tmp-*"
  remove_matching "$data" ".history.jsonl.tmp-*"
  remove_matching "$data" ".window-state.json.tmp-*"
  remove "$data/logs/$product.log"
  tidy "$data/logs"
  tidy "$data"

  # The webview's own files, which earlier builds kept in a data folder and a cache folder named
  # after the executable (the program now keeps its webview's data in memory only).
  webview="$data_home/$name"
  for f in hsts-storage.sqlite hsts-storage.sqlite-journal hsts-storage.sqlite-wal hsts-storage.sqlite-shm; do
    remove "$webview/$f"
  done
  remove "$webview/mediakeys/v1/salt"
  tidy "$webview/mediakeys/v1"
  tidy "$webview/mediakeys"
  remove "$webview/storage/salt"
  tidy "$webview/storage"
  tidy "$webview"
fi
if [ -n "$cache_home" ]; then
  webview="$cache_home/$name"
  for version in "$webview/WebKitCache/Version "*; do
    [ -d "$version" ] || continue
    remove "$version/salt"
    tidy "$version/Blobs"
    tidy "$version"
  done
  tidy "$webview/WebKitCache"
  remove "$webview/CacheStorage/salt"
  tidy "$webview/CacheStorage"
  tidy "$webview"
fi

# The runtime files: the single-instance lock and socket (in the runtime folder, or else in a
# folder of the user's own in the temporary folder) and the pictures of the tray icon (in the
# runtime folder, or else in the cache folder).
case "${XDG_RUNTIME_DIR:-}" in
  /*)
    runtime="$XDG_RUNTIME_DIR"
    remove "$runtime/$identifier.lock"
    remove "$runtime/$identifier.sock"
    ;;
  *) runtime="$cache_home" ;;
esac
instance="${TMPDIR:-/tmp}/$identifier-$(id -u)"
remove "$instance/$identifier.lock"
remove "$instance/$identifier.sock"
tidy "$instance"
if [ -n "$runtime" ]; then
  remove_matching "$runtime/tovika-tray" "tovika-tray-*.png"
  tidy "$runtime/tovika-tray"
fi

# --- this script, and the installation's folders that are left empty
remove @self@
@rmdirs@exit 0
]=] script @ONLY)
file(WRITE "${root}/bin/uninstall" "${script}")
file(CHMOD "${root}/bin/uninstall" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
message(STATUS "Installing: ${root}/bin/uninstall")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/bin/uninstall")
