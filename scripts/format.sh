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

unformatted=0
for file in "${files[@]}"; do
  if ! "$format" "$file" | cmp -s - "$file"; then
    echo "not formatted: $file"
    unformatted=$((unformatted + 1))
  fi
done
if [ "$unformatted" -ne 0 ]; then
  echo "$unformatted file(s) differ from .clang-format; scripts/format.sh rewrites them" >&2
  exit 1
fi
