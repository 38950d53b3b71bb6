#!/usr/bin/env bash
# Fails when a C or C++ file of the tree is not formatted as .clang-format says, and names the
# files. `scripts/check-format.sh --fix` formats them in place instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found (scripts/bootstrap installs clang-format)" >&2
  exit 1
fi

mapfile -t files < <(find src tests fuzz bench win32 sanitize e2e -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -not -path '*/node_modules/*' | sort)

if [ "${1:-}" = "--fix" ]; then
  "$clang_format" -i --style=file "${files[@]}"
  exit 0
fi

# One run over every file; clang-format names each file that would change in its warnings and
# exits non-zero only when it cannot do its job (a broken .clang-format, a file it cannot read).
if ! report="$("$clang_format" --style=file --dry-run "${files[@]}" 2>&1)"; then
  echo "check-format: $clang_format failed:" >&2
  echo "$report" | tail -5 >&2
  exit 1
fi
mapfile -t bad < <(echo "$report" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} of ${#files[@]} files are not formatted (scripts/check-format.sh --fix):"
  printf '  %s\n' "${bad[@]}"
  for f in "${bad[@]:0:3}"; do "$clang_format" --style=file "$f" | diff -u "$f" - | head -20 || true; done
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
