# drives.sh, sourced by tests/wine/run and scripts/mutate: two small drives of
# the checks' own, mapped into $WINEPREFIX (mounting needs root): R:, a tmpfs
# of 1 MB, smaller than the demo game, and S:, a read-only one that holds the
# folder "Játékok" (as root, folder rights stop no write; a read-only mount
# does). Exports MORVIK_FULL_DRIVE and MORVIK_READONLY_DRIVE for install_check,
# which tries no case that needs a drive it is not given.
#   drives_up DIR     mounts them below DIR; prints a FAIL line when root cannot
#   drives_down DIR   unmaps and unmounts them
drives_up() {
  local dir=$1
  if [ "$(id -u)" -ne 0 ]; then
    echo "INFO drives: not root, so no small or read-only drive: those cases are not tried"
    return 0
  fi
  mkdir -p "$dir/full" "$dir/ro"
  if mount -t tmpfs -o size=1m morvik-full "$dir/full" && mount -t tmpfs -o size=64k morvik-ro "$dir/ro" &&
    mkdir "$dir/ro/Játékok" && mount -o remount,ro "$dir/ro"; then
    ln -sfn "$dir/full" "$WINEPREFIX/dosdevices/r:"
    ln -sfn "$dir/ro" "$WINEPREFIX/dosdevices/s:"
    export MORVIK_FULL_DRIVE=R: MORVIK_READONLY_DRIVE=S:
  else
    echo "FAIL drives: no small tmpfs could be mounted, although running as root"
  fi
}

drives_down() {
  rm -f "$WINEPREFIX/dosdevices/r:" "$WINEPREFIX/dosdevices/s:"
  umount -l "$1/full" "$1/ro" 2>/dev/null
  rmdir "$1/full" "$1/ro" "$1" 2>/dev/null
  return 0
}
