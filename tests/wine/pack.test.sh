#!/usr/bin/env bash
# The Windows build of morvik-pack writes byte for byte the archive and the
# installer the native tool writes from the same demo folder (also through UNC
# paths), and its installer installs every file (install_check.exe's full
# install); the packaged installer's payload (cut where the stub ends) is a
# sound archive. Run by tests/wine/run after scripts/build (which makes the
# demo folders and installers).
set -uo pipefail
: "${MORVIK_OUT:?run me through tests/wine/run}"
failed=0
report() {  # report OK NAME
  if [ "$1" -eq 0 ]; then echo "PASS $2"; else echo "FAIL $2"; failed=1; fi
}
demo=$MORVIK_OUT_ROOT/demo/$(basename "$MORVIK_OUT")
native=$MORVIK_OUT_ROOT/bin/morvik-pack
pkr=$MORVIK_OUT_ROOT/bin/pkr
if [ ! -d "$demo" ] || [ ! -x "$native" ] || [ ! -f "$MORVIK_OUT/morvik-pack.exe" ] || [ ! -f "$MORVIK_OUT/stub.exe" ]; then
  echo "FAIL pack: demo folder, stub or tools missing (run scripts/build)"
  exit 1
fi
export TZ=UTC
tmp=$(mktemp -d)
stub=$MORVIK_OUT/stub.exe installer=$MORVIK_OUT/MorvikSetup.exe
payload() { tail -c +$(($(stat -c %s "$stub") + 1)) "$1"; }
"$native" "$demo" -o "$tmp/native-setup.exe" --stub "$stub" --quiet
(cd "$tmp" && "$WINE" "$MORVIK_OUT/morvik-pack.exe" "Z:$demo" -o "Z:$tmp/setup.exe" --stub "Z:$stub" --quiet)
payload "$tmp/native-setup.exe" >"$tmp/native.ace"
payload "$tmp/setup.exe" >"$tmp/wine.ace"
cmp -s "$tmp/native.ace" "$tmp/wine.ace"
report $? "morvik-pack.exe under wine writes the native tool's archive byte for byte"
cmp -s "$tmp/native-setup.exe" "$tmp/setup.exe"
report $? "morvik-pack.exe under wine writes the native tool's installer byte for byte"
# Its own installer, not the native one, installs the game.
MORVIK_INSTALLER="Z:${tmp//\//\\}\\setup.exe" MORVIK_GAME="Z:${demo//\//\\}\\" \
  "$WINE" "$MORVIK_OUT/tests/install_check.exe" full | tr -d '\r' | sed 's/^\(PASS\|FAIL\) /\1 morvik-pack.exe installer: /'
[ "${PIPESTATUS[0]}" = 0 ] || failed=1

# The same through UNC paths (wine maps \\SERVER\SHARE to
# dosdevices/unc/SERVER/SHARE), with names outside the ANSI code page.
shares=$WINEPREFIX/dosdevices/unc/morvik
mkdir -p "$shares" && ln -sfn "$demo" "$shares/pack-demo ő" && ln -sfn "$tmp" "$shares/pack-out"
"$WINE" "$MORVIK_OUT/morvik-pack.exe" '\\morvik\pack-demo ő' -o '\\?\UNC\morvik\pack-out\unc ő.ace' --archive-only --quiet
cmp -s "$tmp/native.ace" "$tmp/unc ő.ace"
report $? "morvik-pack.exe from a UNC path to a \\\\?\\UNC path, named outside the ANSI code page, writes the same archive"
rm -f "$shares/pack-demo ő" "$shares/pack-out"

# --level chooses how hard to pack, alike in both builds.
"$native" "$demo" -o "$tmp/native0.ace" --archive-only --level 0 --quiet
(cd "$tmp" && "$WINE" "$MORVIK_OUT/morvik-pack.exe" "Z:$demo" -o "Z:$tmp/wine0.ace" --archive-only --level 0 --quiet)
cmp -s "$tmp/native0.ace" "$tmp/wine0.ace" && ! cmp -s "$tmp/native0.ace" "$tmp/native.ace" &&
  "$pkr" list "$tmp/native0.ace" | grep -q "ACE2.0:0 "
report $? "morvik-pack --level 0 packs otherwise, the same archive in both builds, its entries marked level 0"

# A game holding the files on which the writer once wrote a broken archive
# (matches close to the dictionary's size once it had wrapped) installs them
# byte for byte.
fault=$MORVIK_TOP/../shared/corpus/writer/level5-fault
if [ -d "$fault" ]; then
  cp -r "$demo" "$tmp/game" && mkdir -p "$tmp/game/Data/level5" && cp "$fault"/* "$tmp/game/Data/level5/"
  # Packed by the native tool, which writes what morvik-pack.exe does (above)
  # in a fraction of the time the 32-bit guest's emulation takes.
  "$native" "$tmp/game" -o "$tmp/fault-setup.exe" --stub "$stub" --quiet
  report $? "morvik-pack packs a game holding the level-5 fault's files"
  MORVIK_INSTALLER="Z:${tmp//\//\\}\\fault-setup.exe" MORVIK_GAME="Z:${tmp//\//\\}\\game\\" \
    "$WINE" "$MORVIK_OUT/tests/install_check.exe" full | tr -d '\r' | sed 's/^\(PASS\|FAIL\) /\1 the level-5 fault game: /'
  [ "${PIPESTATUS[0]}" = 0 ] || failed=1
else
  echo "SKIP the level-5 fault game: no ../shared/corpus/writer"
fi

if [ -f "$installer" ] && [ -f "$stub" ] && [ -x "$pkr" ]; then
  payload "$installer" >"$tmp/payload.ace"
  cmp -s "$tmp/payload.ace" "$tmp/native.ace"
  report $? "MorvikSetup.exe is the stub followed by the demo archive"
  "$pkr" test "$tmp/payload.ace" >/dev/null
  report $? "the installer's payload passes the library's test"
fi
rm -rf "$tmp"
exit $failed
