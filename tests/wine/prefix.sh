#!/usr/bin/env bash
# prefix.sh: readies a fresh WINEPREFIX for the installer's windows under a bare
# X server (no window manager): wine draws the window frames itself, and it gets
# its own fonts (Debian's wine does not find them by itself) with a stand-in
# that has the Central European letters for the installer's "MS Sans Serif".
#   prefix.sh [--dpi N]   N: the screen's DPI setting (default 96, wine's own)
set -uo pipefail
dpi=96
[ "${1:-}" = --dpi ] && dpi=$2
wine=${WINE:-/usr/lib/wine/wine64}
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [ -d /usr/share/wine/fonts ] && [ -d "$fonts" ]; then
  cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null
fi
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
  /v "MS Sans Serif,238" /t REG_SZ /d "Tahoma,238" /f >/dev/null 2>&1
[ "$dpi" = 96 ] ||
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
"${WINESERVER:-/usr/lib/wine/wineserver}" -w
