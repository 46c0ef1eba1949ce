#!/usr/bin/env bash
# pkr create end to end: archives of the corpus originals and of a generated
# folder list, test and extract byte for byte with pkr at every level; bad
# input gives its message, a non-zero exit code, and leaves no archive (an
# older one under the name stays as it was) and no temporary file.
# Usage: pkr_create.test.sh PKR CORPUS_DIR [MORVIK_DEMO] (registered in CMakeLists.txt here)
set -uo pipefail
pkr=$1
originals=$2/ace/sharpcompress/Original
failed=0
report() {  # report OK NAME
  if [ "$1" -eq 0 ]; then echo "PASS $2"; else echo "FAIL $2"; failed=1; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A folder with what trips writers up: nesting, an empty folder and file, an
# executable-like file, samples, and one file longer than the dictionary and
# a parse chunk together.
gen=$tmp/gen
mkdir -p "$gen/a/b/c" "$gen/empty" "$gen/docs"
: >"$gen/a/empty.txt"
head -c 3000 /dev/urandom >"$gen/a/b/c/random.bin"
for i in $(seq 1 3000); do echo "line $i of the read-me, tükörfúrógép"; done >"$gen/docs/olvass el.txt"
{ printf 'MZ'; head -c 200000 /dev/urandom | tr '\000-\377' '\350\351\000-\375'; } >"$gen/a/prog.exe"
awk 'BEGIN { for (i = 0; i < 200000; i++) printf "%c%c", int(100 * sin(i / 30)) % 256 + 128, 0 }' >"$gen/sample.raw"
{ head -c 3000000 /dev/urandom; cat "$gen/docs/olvass el.txt"; head -c 2000000 /dev/zero; head -c 3000000 /dev/urandom; } >"$gen/big.bin"

roundtrip() {  # roundtrip NAME SOURCE_FOLDER PKR_CREATE_ARGS...
  local name=$1 source=$2; shift 2
  local archive=$tmp/$name.ace out=$tmp/$name.out
  "$pkr" create "$@" >/dev/null && "$pkr" test "$archive" >/dev/null && "$pkr" extract "$archive" "$out" >/dev/null &&
    diff -r "$source" "$out" >/dev/null
  report $? "pkr create $name: tests and extracts exactly"
}
if [ -d "$originals" ]; then
  roundtrip originals "$originals" "$tmp/originals.ace" "$originals/"
else
  echo "SKIP corpus originals not found at $originals"
fi
if [ -n "${3:-}" ]; then
  "$3" "$tmp/demo" >/dev/null
  roundtrip demo "$tmp/demo" "$tmp/demo.ace" "$tmp/demo/"
fi
for level in 0 3 5; do roundtrip "level$level" "$gen" --level "$level" "$tmp/level$level.ace" "$gen/"; done
# Names are stored in Windows-1250, as the installer's systems name files;
# pkr lists and extracts them in UTF-8 again, guessing the code page.
mkdir -p "$tmp/hu/árvíztűrő"
echo tükörfúrógép >"$tmp/hu/árvíztűrő/tükörfúrógép.txt"
"$pkr" create "$tmp/hu.ace" "$tmp/hu/" >/dev/null &&
  LC_ALL=C grep -qaF "$(printf '%s' 'árvíztűrő\tükörfúrógép.txt' | iconv -t cp1250)" "$tmp/hu.ace"
report $? "pkr create stores Hungarian names in Windows-1250"
"$pkr" list "$tmp/hu.ace" | grep -q 'árvíztűrő\\tükörfúrógép.txt' && "$pkr" extract "$tmp/hu.ace" "$tmp/hu.out" >/dev/null &&
  diff -r "$tmp/hu" "$tmp/hu.out" >/dev/null
report $? "pkr lists and extracts Windows-1250 names in UTF-8"
mkdir -p "$tmp/named"
cp -r "$gen/a" "$tmp/named/"
cp "$gen/sample.raw" "$tmp/named/"
roundtrip named "$tmp/named" "$tmp/named.ace" "$gen/a" "$gen/sample.raw"

# Links: a linked file is stored by its own name with the target's bytes; a
# linked folder, which the walk does not enter, is left out with a warning.
mkdir -p "$tmp/linked/real" "$tmp/elsewhere"
echo target >"$tmp/elsewhere/t.txt"
ln -s "$tmp/elsewhere/t.txt" "$tmp/linked/real/file-link.txt"
ln -s "$tmp/elsewhere" "$tmp/linked/folder-link"
err=$("$pkr" create "$tmp/linked.ace" "$tmp/linked/" 2>&1 >/dev/null) && "$pkr" extract "$tmp/linked.ace" "$tmp/linked.out" >/dev/null &&
  grep -q "link to a folder" <<<"$err" && [ "$(cat "$tmp/linked.out/real/file-link.txt")" = target ] &&
  [ ! -e "$tmp/linked.out/folder-link" ]
report $? "pkr create names linked files where they are found and leaves linked folders out"

# Failures: the archive name holds an older archive, which must survive even
# where replacing it was allowed.
bad=$tmp/bad
mkdir -p "$bad/ok" "$bad/name" "$bad/huge" "$bad/device"
echo fine >"$bad/ok/fine.txt"
echo x >"$bad/name/what?.txt"
echo x >"$bad/device/aux.txt"
truncate -s 4G "$bad/huge/huge.bin"
old=$tmp/old.ace
"$pkr" create "$old" "$bad/ok" >/dev/null
cp "$old" "$tmp/old.copy"
fails() {  # fails NAME MESSAGE ARGS...: pkr create ARGS fails with MESSAGE, nothing left behind
  local name=$1 message=$2; shift 2
  local err
  err=$("$pkr" create --overwrite "$@" 2>&1 >/dev/null)
  local code=$?
  [ $code -ne 0 ] && grep -q -- "$message" <<<"$err" && cmp -s "$old" "$tmp/old.copy" &&
    [ -z "$(find "$tmp" "$bad" -name '*.part*')" ]
  report $? "pkr create refuses $name (exit $code: $err)"
}
fails "a name Windows cannot use" "name Windows cannot use" "$old" "$bad/name"
fails "a device name" "name Windows cannot use" "$old" "$bad/device"
fails "a file of 4 GiB" "4 GiB or more" "$old" "$bad/huge"
fails "a missing input" "no such file or folder" "$old" "$bad/none"
fails "an archive inside its input" "would be inside what it packs" "$bad/ok/in.ace" "$bad/ok"
fails "an archive inside its input given as DIR/" "would be inside what it packs" "$bad/ok/in.ace" "$bad/ok/"
# A write that fails half way (a file size limit stands in for a full disk).
(trap '' XFSZ; ulimit -f 200; "$pkr" create --overwrite "$old" "$gen/" >/dev/null 2>"$tmp/xfsz.err")
code=$?
[ $code -ne 0 ] && grep -q "cannot write" "$tmp/xfsz.err" && cmp -s "$old" "$tmp/old.copy" &&
  [ -z "$(find "$tmp" -name '*.part*')" ]
report $? "pkr create stops on a failing write (exit $code: $(cat "$tmp/xfsz.err"))"
# An output that exists is kept unless --overwrite is given; one that is not a
# regular file (a link, a FIFO, a device) is never replaced.
fails_plainly() {  # as fails, without --overwrite
  local name=$1 message=$2; shift 2
  local err
  err=$(timeout 20 "$pkr" create "$@" 2>&1 >/dev/null)
  local code=$?
  [ $code -eq 10 ] && grep -q -- "$message" <<<"$err" && cmp -s "$old" "$tmp/old.copy"
  report $? "pkr create refuses $name (exit $code: $err)"
}
fails_plainly "an existing archive without --overwrite" "exists; kept (--overwrite replaces it)" "$old" "$bad/ok"
ln -s "$old" "$tmp/link.ace"
mkfifo "$tmp/fifo.ace"
for output in "$tmp/link.ace:a symbolic link" "$tmp/fifo.ace:a FIFO" "/dev/null:a device"; do
  fails "${output#*:} as the output" "is ${output#*:}; only a regular file is replaced" "${output%%:*}" "$bad/ok"
done
[ -L "$tmp/link.ace" ] && [ -p "$tmp/fifo.ace" ] && [ -c /dev/null ]
report $? "pkr create leaves a link, a FIFO and a device given as the output as they were"
# A listed file swapped for a FIFO while packing: the tool says so, and does
# not wait for a writer. A file big enough to pack for a while goes first.
swap=$tmp/swap
mkdir -p "$swap"
head -c 30000000 /dev/urandom >"$swap/a.bin"
echo later >"$swap/z.txt"
("$pkr" create --level 1 "$tmp/swap.ace" "$swap/" >/dev/null 2>"$tmp/swap.err") & packing=$!
sleep 0.3
rm "$swap/z.txt" && mkfifo "$swap/z.txt"
waited=0
while kill -0 $packing 2>/dev/null && [ $waited -lt 200 ]; do sleep 0.1; waited=$((waited + 1)); done
if kill -0 $packing 2>/dev/null; then
  kill $packing; false
else
  wait $packing; [ $? -eq 10 ] && grep -q "no longer a regular file" "$tmp/swap.err" && [ ! -e "$tmp/swap.ace" ]
fi
report $? "pkr create stops at a listed file swapped for a FIFO ($(cat "$tmp/swap.err"))"
"$pkr" create --level 9 "$tmp/x.ace" "$bad/ok" 2>/dev/null
[ $? -ne 0 ] && [ ! -e "$tmp/x.ace" ]
report $? "pkr create refuses an unknown level"
exit $failed
