#!/usr/bin/env bash
# Formats the C and C++ files git tracks with the tree's .clang-format.
#   scripts/format.sh           rewrites every file the format would change
#   scripts/format.sh --check   changes nothing; fails naming each file the
#                               format would change
set -euo pipefail
cd "$(dirname "$0")/.."

mode=apply
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "$format not found (scripts/install-deps.sh installs it)" >&2; exit 2; }

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
if [ "$mode" = apply ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r "$format" -i
  exit 0
fi

# One pass over every file; each place it would change is reported as
# "<file>:<line>:<column>: error: ...".
report=$(printf '%s\0' "${files[@]}" | xargs -0 -r "$format" --dry-run --Werror 2>&1 || true)
unformatted=$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  while IFS= read -r file; do echo "not formatted: $file"; done <<<"$unformatted"
  echo "$(printf '%s\n' "$unformatted" | wc -l) file(s) differ from .clang-format; scripts/format.sh rewrites them" >&2
  exit 1
fi
if printf '%s\n' "$report" | grep -q .; then
  # Anything else clang-format said (an unreadable file, a bad configuration).
  printf '%s\n' "$report" >&2
  exit 2
fi
