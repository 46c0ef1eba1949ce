#!/usr/bin/env bash
# The folder dialog on the virtual display: a screenshot of the whole screen
# taken with ImageMagick while the dialog is open, and a drive whose root
# cannot be read. Run by tests/wine/run, which sets up wine and the display.
set -uo pipefail
: "${MORVIK_OUT:?run me through tests/wine/run}"
tests=$MORVIK_OUT/tests
shots=$MORVIK_OUT_ROOT/screenshots
mkdir -p "$shots"
failed=0
report() {  # report OK NAME
  if [ "$1" -eq 0 ]; then echo "PASS $2"; else echo "FAIL $2"; failed=1; fi
}

done_file=$tests/dialog-shot.done
rm -f "$done_file" "$shots/dialog-screen.png"
log=$(mktemp)
(cd "$tests" && "$WINE" dialog_check.exe show dialog-shot.done) >"$log" 2>&1 &
holder=$!
for _ in $(seq 300); do grep -q SHOWN "$log" && break; sleep 0.2; done
sleep 1
import -window root "$shots/dialog-screen.png" 2>/dev/null
touch "$done_file"
wait $holder
tr -d '\r' <"$log" | grep -E '^(PASS|FAIL)'
# Kept for people to look at: no PASS of its own, a FAIL only when missing.
if [ -s "$shots/dialog-screen.png" ] && [ "$(identify -format '%w' "$shots/dialog-screen.png" 2>/dev/null)" -gt 0 ]; then
  echo "INFO screenshot of the display with the dialog open"
else
  report 1 "screenshot of the display with the dialog open"
fi
rm -f "$log" "$done_file"

# Drive Y: of the prefix names a file, so its root is no folder anyone can read.
# Wine reads its drives when its server starts: the server is let go first,
# and again afterwards, so that no later test sees the drive.
link=$WINEPREFIX/dosdevices/y:
if [ ! -e "$link" ]; then
  ln -s "$tests/dialog_check.exe" "$link"
  "$WINESERVER" -w
  (cd "$tests" && "$WINE" dialog_check.exe unreadable y) 2>&1 | tr -d '\r' | grep -E '^(PASS|FAIL)'
  rc=${PIPESTATUS[0]}
  rm -f "$link"
  "$WINESERVER" -w
  report "$rc" "unreadable drive run ends cleanly"
fi
exit $failed
