#!/usr/bin/env bash
# Command lines the tools cannot take: each ends with its usage or a message
# naming the problem, exit code 1 or 2 (no crash, no uncaught exception), and
# nothing written where it ran; --help is answered with the usage.
# Usage: command_lines.test.sh BIN_DIR (registered in CMakeLists.txt here)
set -uo pipefail
bin=$(cd "$1" && pwd) || exit 1
failed=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

# TOOL ARGUMENTS... (split at spaces)
cases=(
  "pkr" "pkr list" "pkr extract a.ace" "pkr unknown a.ace"
  "pkr create" "pkr create a.ace" "pkr create --level" "pkr create a.ace b --level"
  "pkr create --level 9 a.ace b" "pkr create --level x a.ace b" "pkr create --unknown a.ace b"
  "morvik-pack" "morvik-pack game" "morvik-pack game -o" "morvik-pack a b -o x"
  "morvik-pack --unknown game -o x" "morvik-pack game -o x --level" "morvik-pack game -o x --level 6"
  "morvik-pack game -o x --level -1"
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

# A level out of range is a usage error, said as such, before any folder is read.
for c in "morvik-pack game -o x --level 6" "morvik-pack game -o x --level -1"; do
  set -- $c
  err=$("$bin/$1" "${@:2}" 2>&1 >/dev/null)
  code=$?
  if [ $code -eq 2 ] && grep -q "level .* is out of range" <<<"$err"; then
    echo "PASS $c: a usage error naming the level"
  else
    echo "FAIL $c: exit $code, said: ${err:-nothing}"
    failed=1
  fi
done

# Asked for help, a tool prints its usage on stdout and ends with 0.
for c in "pkr --help" "pkr -h" "morvik-pack --help" "morvik-pack -h"; do
  set -- $c
  out=$("$bin/$1" "${@:2}" 2>/dev/null)
  code=$?
  if [ $code -eq 0 ] && grep -q "^usage: $1" <<<"$out"; then
    echo "PASS $c: the usage, exit 0"
  else
    echo "FAIL $c: exit $code, printed: ${out:-nothing}"
    failed=1
  fi
done
exit $failed
