#!/usr/bin/env bash
# The Windows build of morvik-pack writes byte for byte the archive the native
# tool writes from the same demo folder (also through UNC paths), and the packaged installer's payload
# (cut where the stub ends) is a sound archive. Run by tests/wine/run after
# scripts/build (which makes the demo folders and installers).
set -uo pipefail
: "${MORVIK_OUT:?run me through tests/wine/run}"
failed=0
report() {  # report OK NAME
  if [ "$1" -eq 0 ]; then echo "PASS $2"; else echo "FAIL $2"; failed=1; fi
}
demo=$MORVIK_OUT_ROOT/demo/$(basename "$MORVIK_OUT")
native=$MORVIK_OUT_ROOT/bin/morvik-pack
pkr=$MORVIK_OUT_ROOT/bin/pkr
if [ ! -d "$demo" ] || [ ! -x "$native" ] || [ ! -f "$MORVIK_OUT/morvik-pack.exe" ]; then
  echo "FAIL pack: demo folder or tools missing (run scripts/build)"
  exit 1
fi
export TZ=UTC
tmp=$(mktemp -d)
"$native" "$demo" -o "$tmp/native.ace" --archive-only --quiet
(cd "$tmp" && "$WINE" "$MORVIK_OUT/morvik-pack.exe" "Z:$demo" -o "Z:$tmp/wine.ace" --archive-only --quiet)
cmp -s "$tmp/native.ace" "$tmp/wine.ace"
report $? "morvik-pack.exe under wine writes the native tool's archive byte for byte"

# The same through UNC paths: wine maps \\SERVER\SHARE to dosdevices/unc/SERVER/SHARE.
shares=$WINEPREFIX/dosdevices/unc/morvik
mkdir -p "$shares" && ln -sfn "$demo" "$shares/pack-demo" && ln -sfn "$tmp" "$shares/pack-out"
"$WINE" "$MORVIK_OUT/morvik-pack.exe" '\\morvik\pack-demo' -o '\\?\UNC\morvik\pack-out\unc.ace' --archive-only --quiet
cmp -s "$tmp/native.ace" "$tmp/unc.ace"
report $? "morvik-pack.exe from a UNC path to a \\\\?\\UNC path writes the same archive"
rm -f "$shares/pack-demo" "$shares/pack-out"

installer=$MORVIK_OUT/MorvikSetup.exe
if [ -f "$installer" ] && [ -f "$MORVIK_OUT/stub.exe" ] && [ -x "$pkr" ]; then
  tail -c +$(($(stat -c %s "$MORVIK_OUT/stub.exe") + 1)) "$installer" >"$tmp/payload.ace"
  cmp -s "$tmp/payload.ace" "$tmp/native.ace"
  report $? "MorvikSetup.exe is the stub followed by the demo archive"
  "$pkr" test "$tmp/payload.ace" >/dev/null
  report $? "the installer's payload passes the library's test"
fi
rm -rf "$tmp"
exit $failed
