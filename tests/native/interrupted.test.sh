#!/usr/bin/env bash
# The packing tools stopped while they write (Ctrl-C, kill, a closed
# terminal): they end by that signal and leave neither their temporary file
# nor an archive under the output name.
# Usage: interrupted.test.sh PKR MORVIK_PACK MORVIK_DEMO (registered in CMakeLists.txt here)
set -uo pipefail
pkr=$1 pack=$2 demo=$3
failed=0
report() {  # report OK NAME
  if [ "$1" -eq 0 ]; then echo "PASS $2"; else echo "FAIL $2"; failed=1; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Incompressible data takes the best level seconds: time to be stopped mid-write.
"$demo" "$tmp/game" || exit 1
openssl enc -aes-128-ctr -pass pass:morvik -nosalt -pbkdf2 </dev/zero 2>/dev/null | head -c 40000000 >"$tmp/game/noise.bin"

interrupt() {  # interrupt SIGNAL OUTPUT COMMAND...: stops COMMAND by SIGNAL once OUTPUT's temporary file has data
  local signal=$1 output=$2; shift 2
  # A script's background job starts with Ctrl-C ignored; the tool must meet it as from a terminal.
  env --default-signal=INT "$@" >/dev/null 2>&1 &
  local child=$! writing=no
  for _ in $(seq 1 400); do
    [ -n "$(find "$tmp" -maxdepth 1 -name "$(basename "$output").part*" -size +0)" ] && writing=yes && break
    sleep 0.05
  done
  kill -s "$signal" $child
  wait $child 2>/dev/null
  local code=$?
  local left
  left=$(find "$tmp" -maxdepth 1 -name "$(basename "$output")*")
  [ $writing = yes ] && [ $code -eq $((128 + $(kill -l "$signal"))) ] && [ -z "$left" ]
  report $? "$(basename "$1") stopped by SIG$signal while writing (exit $code, was writing: $writing, left: ${left:-nothing})"
  rm -f "$tmp"/*.part*  # each case sees only what it left
}
for signal in INT TERM HUP; do
  interrupt $signal "$tmp/created.ace" "$pkr" create --level 5 "$tmp/created.ace" "$tmp/game/"
done
for signal in INT TERM; do
  interrupt $signal "$tmp/setup.ace" "$pack" "$tmp/game" -o "$tmp/setup.ace" --archive-only --quiet
done
exit $failed
