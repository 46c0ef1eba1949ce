#!/usr/bin/env bash
# Archives the native `pkr create` writes, read by the Windows library: the
# corpus originals, the demo game and a generated folder (nested and empty folders, an empty
# file, text spanning many blocks, and incompressible data larger than the
# dictionary), each packed at the fastest and the best level, must test and
# extract exactly through pkr.dll, which reports the level as each entry's
# quality (pkr_check.exe given ARCHIVE ORIGINALS LEVEL triples).
# Run by tests/wine/run after scripts/build.
set -uo pipefail
: "${MORVIK_OUT:?run me through tests/wine/run}"
pkr=$MORVIK_OUT_ROOT/bin/pkr
check=$MORVIK_OUT/tests/pkr_check.exe
corpus=$MORVIK_TOP/../shared/corpus/ace/sharpcompress/Original
if [ ! -x "$pkr" ] || [ ! -f "$check" ]; then
  echo "FAIL pkr create: native pkr or pkr_check.exe missing (run scripts/build)"
  exit 1
fi
export TZ=UTC
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

gen=$tmp/generated
mkdir -p "$gen/a/b/c" "$gen/empty folder" "$gen/a/b/also empty"
: >"$gen/empty.dat"
seq 1 200000 | sed 's/$/ lines of a log that repeats itself/' >"$gen/a/b/c/log.txt"
cp "$corpus/alice29.txt" "$gen/a/alice.txt"
# Seeded, so that a failure can be repeated with the same bytes.
openssl enc -aes-128-ctr -pass pass:morvik -nosalt -pbkdf2 </dev/zero 2>/dev/null | head -c 6000000 >"$gen/a/noise.bin"
touch -d '2001-02-03 04:05:07' "$gen/a/alice.txt"

failed=0
triples=()
for level in 0 5; do
  for source in corpus generated; do
    folder=$gen
    [ $source = corpus ] && folder=$corpus
    archive=$tmp/$source-level$level.ace
    if "$pkr" create --level $level "$archive" "$folder/" >/dev/null; then
      echo "PASS pkr create --level $level of the $source folder"
      triples+=("Z:$archive" "Z:$folder" $level)
    else
      echo "FAIL pkr create --level $level of the $source folder"
      failed=1
    fi
  done
done
# The demo game as scripts/package laid it out, at the default level.
demo=$MORVIK_OUT_ROOT/demo/$(basename "$MORVIK_OUT")
if [ -d "$demo" ]; then
  if "$pkr" create "$tmp/demo.ace" "$demo/" >/dev/null; then
    echo "PASS pkr create of the demo game"
    triples+=("Z:$tmp/demo.ace" "Z:$demo" 2)
  else
    echo "FAIL pkr create of the demo game"
    failed=1
  fi
fi
(cd "$MORVIK_OUT/tests" && "$WINE" "$check" "${triples[@]}") || failed=1
exit $failed
