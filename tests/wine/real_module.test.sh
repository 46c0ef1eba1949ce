#!/usr/bin/env bash
# A real module in the game: the demo folder with one of its modules replaced
# by a real one of 53 samples (the module whose stripped samples once came out
# of the packer damaged) is packed into an installer by the native
# morvik-pack, and install_check.exe's full install of it must restore every
# file, that module byte for byte among them. Run by tests/wine/run after
# scripts/build.
set -uo pipefail
: "${MORVIK_OUT:?run me through tests/wine/run}"
module=$MORVIK_TOP/../shared/corpus/it/found/song_revenge_of_cats.it
demo=$MORVIK_OUT_ROOT/demo/$(basename "$MORVIK_OUT")
pack=$MORVIK_OUT_ROOT/bin/morvik-pack
if [ ! -f "$module" ]; then
  echo "SKIP real module: not found at $module"
  exit 0
fi
if [ ! -d "$demo" ] || [ ! -x "$pack" ] || [ ! -f "$MORVIK_OUT/stub.exe" ]; then
  echo "FAIL real module: demo folder, stub or morvik-pack missing (run scripts/build)"
  exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -a "$demo" "$tmp/game"
cp "$module" "$tmp/game/Themes/City/Music_2.it"
"$pack" "$tmp/game" -o "$tmp/MorvikSetup.exe" --stub "$MORVIK_OUT/stub.exe" --quiet 2>/dev/null
status=$?
if [ $status -ne 0 ]; then
  echo "FAIL real module: morvik-pack ended with $status"
  exit 1
fi
echo "PASS real module: morvik-pack packs the game and reads it back"
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
MORVIK_INSTALLER=$(win "$tmp/MorvikSetup.exe") MORVIK_GAME="$(win "$tmp/game")\\" \
  "$WINE" "$MORVIK_OUT/tests/install_check.exe" full
