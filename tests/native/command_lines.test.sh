#!/usr/bin/env bash
# Command lines the tools cannot take: each ends with its usage or a message
# naming the problem, exit code 1 or 2 (no crash, no uncaught exception), and
# nothing written where it ran.
# Usage: command_lines.test.sh BIN_DIR (registered in CMakeLists.txt here)
set -uo pipefail
bin=$(cd "$1" && pwd) || exit 1
failed=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

# TOOL ARGUMENTS... (split at spaces)
cases=(
  "pkr" "pkr --help" "pkr list" "pkr extract a.ace" "pkr unknown a.ace"
  "pkr create" "pkr create a.ace" "pkr create --level" "pkr create a.ace b --level"
  "pkr create --level 9 a.ace b" "pkr create --level x a.ace b" "pkr create --unknown a.ace b"
  "morvik-pack" "morvik-pack --help" "morvik-pack game" "morvik-pack game -o" "morvik-pack a b -o x"
  "morvik-pack --unknown game -o x"
  "morvik-demo" "morvik-demo --help" "morvik-demo a b"
  "scale_bench --help" "scale_bench 0" "scale_bench ten" "scale_bench 1 9" "scale_bench 1 -1" "scale_bench --unknown"
  "pack_bench --help" "pack_bench a b c"
)
for c in "${cases[@]}"; do
  set -- $c
  tool=$1
  shift
  err=$("$bin/$tool" "$@" 2>&1 >/dev/null)
  code=$?
  left=$(ls -A)
  if [ $code -ge 1 ] && [ $code -le 2 ] && grep -q "$tool" <<<"$err" && [ -z "$left" ]; then
    echo "PASS $c: exit $code"
  else
    echo "FAIL $c: exit $code, said: ${err:-nothing}${left:+, left: $left}"
    failed=1
    rm -rf ./* ./.[!.]*
  fi
done
exit $failed
