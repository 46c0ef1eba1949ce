# Run in the guest by tests/vm32/image at the image's first boot (writable):
# the win32 wine prefixes the checks use, made by tests/wine/prefix.sh
# (copied beside this script as /host/prefix.sh).
set -u
export WINE=wine
start=$(cut -d' ' -f1 /proc/uptime)
# Under the Hungarian locale the checks run in (tests/wine/wine-hu).
LC_ALL=hu_HU.UTF-8 wineboot -i >/dev/null 2>&1 || exit 1
wineserver -w
bash /host/prefix.sh || exit 1
[ -f /root/.wine/system.reg ] || exit 1
# The 144 DPI prefix is a copy with its own screen setting: a second
# wineboot would cost minutes more.
cp -a /root/.wine /root/.wine-dpi144
WINEPREFIX=/root/.wine-dpi144 bash /host/prefix.sh --dpi 144 || exit 1
grep -qi 'LogPixels.*dword:00000090' /root/.wine-dpi144/user.reg || exit 1
echo "vm32 image: wine prefixes made in $(awk "BEGIN {print $(cut -d' ' -f1 /proc/uptime) - $start}") s"
du -sh /root/.wine | sed 's/^/vm32 image: prefix size /'
