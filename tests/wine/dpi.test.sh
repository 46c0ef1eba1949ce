#!/usr/bin/env bash
# The wizard and its folder dialog at 144 DPI: the same UI checks in a prefix of
# its own whose screen setting is 144 DPI; sizes must scale, everything else
# behave as at 96.
set -uo pipefail
out=${MORVIK_OUT:?run me from tests/wine/run}
export WINEPREFIX=${MORVIK_WINEPREFIX_DPI144:-$MORVIK_OUT_ROOT/wineprefix-dpi144}
"$MORVIK_TOP/tests/wine/prefix.sh" --dpi 144
cd "$out/tests" || exit 1
rc=0
for check in ui_check dialog_check; do
  MORVIK_EXPECT_DPI=144 timeout "${MORVIK_CHECK_TIMEOUT:-300}" "$WINE" $check.exe 2>&1 | tr -d '\r' | sed 's/^\(PASS\|FAIL\) /\1 144 dpi: /'
  [ "${PIPESTATUS[0]}" -eq 0 ] || rc=1
done
"$WINESERVER" -k 2>/dev/null
exit "$rc"
