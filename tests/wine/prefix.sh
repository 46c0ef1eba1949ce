#!/usr/bin/env bash
# prefix.sh: readies WINEPREFIX for the installer's windows under a bare X
# server (no window manager), making it first when there is none: wine draws
# the window frames itself, and it gets its own fonts (Debian's wine does not
# find them by itself) with a stand-in that has the Central European letters
# for the installer's "MS Sans Serif". The user's folders that wine links to
# the host's home (Desktop, Documents ...) become folders of the prefix's own,
# so that a link the installer puts on the desktop stays in the prefix, and
# wine's menu builder, which copies links into the host's menus and desktop,
# is turned off. A prefix readied by this version of the script with the same
# setting is left as it is.
#   prefix.sh [--dpi N]   N: the screen's DPI setting (default 96, wine's own)
set -uo pipefail
dpi=96
[ "${1:-}" = --dpi ] && dpi=$2
wine=${WINE:-/usr/lib/wine/wine64}
server=${WINESERVER:-/usr/lib/wine/wineserver}
stamp=$WINEPREFIX/.morvik-prefix
want="$(sha256sum <"$0" | cut -c1-16) dpi $dpi"
[ -f "$WINEPREFIX/system.reg" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ] && exit 0
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  "$server" -w
fi
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [ -d /usr/share/wine/fonts ] && [ -d "$fonts" ]; then
  cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null
fi
for folder in "$WINEPREFIX"/drive_c/users/*/*; do
  [ -L "$folder" ] || continue
  rm -f "$folder" && mkdir -p "$folder"
done
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d '' /f >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
  /v "MS Sans Serif,238" /t REG_SZ /d "Tahoma,238" /f >/dev/null 2>&1
[ "$dpi" = 96 ] ||
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
"$server" -w
echo "$want" >"$stamp"
