#!/usr/bin/env bash
# check-imports.sh OBJDUMP FILE [EXPORT...]
# Fails when FILE imports anything but system DLLs, or (with EXPORT names) when its
# export table is not exactly those undecorated names.
set -euo pipefail
objdump=$1 file=$2; shift 2
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|ole32|oleaut32|shell32|shlwapi|advapi32|uuid|msvcrt|ucrtbase|version|api-ms-win-crt-[a-z0-9-]+)\.dll$'
bad=$("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
  echo "$file imports non-system DLLs: $bad" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  want=$(printf '%s\n' "$@" | sort)
  have=$("$objdump" -p "$file" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[[:space:]]*\[/{print $NF} t&&/^$/{t=0}' | sort)
  if [ "$want" != "$have" ]; then
    echo "$file exports differ. want:" $want " have:" $have >&2
    exit 1
  fi
fi
