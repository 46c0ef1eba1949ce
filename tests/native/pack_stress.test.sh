#!/usr/bin/env bash
# The packers on real data: every module of the corpus goes into the demo game
# at each of its ten module places in turn (the modules rotate through the
# places, so each one sits beside every other), and each game is packed by
# morvik-pack at its best level; then pkr create packs the whole corpus folder
# at levels 0 and 5. Every archive must test clean with pkr and, for the
# corpus, extract byte for byte. The tools read their own archives back too: a
# fault there ends them with exit code 70, which fails the case here.
# Usage: pack_stress.test.sh MORVIK_PACK MORVIK_DEMO PKR CORPUS_DIR
set -uo pipefail
pack=$1 demo=$2 pkr=$3 corpus=$4
modules_dir=$corpus/it
if [ ! -d "$modules_dir" ]; then
  echo "SKIP no module corpus at $modules_dir"
  echo "stress: 0 passed, 0 failed"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
report() {  # report STATUS NAME
  if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else echo "FAIL $2"; failed=$((failed + 1)); fi
}

"$demo" "$tmp/game" >/dev/null
mapfile -t places < <(cd "$tmp/game" && find . -iname '*.it' | sort)
mapfile -t modules < <(find "$modules_dir" -type f | sort)
if [ ${#places[@]} -ne 10 ] || [ ${#modules[@]} -lt 1 ]; then
  echo "FAIL the demo game has ${#places[@]} module places, the corpus ${#modules[@]} modules"
  echo "stress: 0 passed, 1 failed"
  exit 1
fi

began=$SECONDS
for ((r = 0; r < ${#modules[@]}; r++)); do
  for ((p = 0; p < 10; p++)); do
    cp "${modules[(r + p) % ${#modules[@]}]}" "$tmp/game/${places[p]}"
  done
  "$pack" "$tmp/game" --archive-only -o "$tmp/game.ace" --quiet 2>"$tmp/err"
  status=$?
  case $status in
    0) if ! "$pkr" test "$tmp/game.ace" >/dev/null; then
         echo "morvik-pack kept an archive that does not test clean" >"$tmp/err"
         status=1
       fi ;;
    70) sed -i '1i stopped by its own read-back:' "$tmp/err" ;;
  esac
  report $status "morvik-pack, rotation $r (${modules[r]##*/} first): $(grep -v ": warning: " "$tmp/err" | head -c 300)"
done
echo "morvik-pack: ${#modules[@]} rotations in $((SECONDS - began)) s"

for level in 0 5; do
  began=$SECONDS
  "$pkr" create --level "$level" "$tmp/corpus$level.ace" "$corpus/" >/dev/null 2>"$tmp/err" &&
    "$pkr" test "$tmp/corpus$level.ace" >/dev/null && "$pkr" extract "$tmp/corpus$level.ace" "$tmp/out$level" >/dev/null &&
    diff -r "$corpus" "$tmp/out$level" >/dev/null
  status=$?
  report $status "pkr create --level $level of the corpus: $(grep -v ": warning: " "$tmp/err" | head -c 300)"
  rm -rf "$tmp/out$level"
  echo "pkr create --level $level: the corpus in $((SECONDS - began)) s"
done
echo "stress: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
