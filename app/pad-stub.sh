#!/usr/bin/env bash
# pad-stub.sh FILE OFFSET: pads the linked installer with zero bytes to exactly
# OFFSET bytes, where the payload archive will be appended; fails when it is
# already larger.
set -euo pipefail
file=$1 offset=$2
size=$(stat -c %s "$file")
if [ "$size" -gt "$offset" ]; then
  echo "error: $file is $size bytes, more than the payload offset $offset" >&2
  exit 1
fi
truncate -s "$offset" "$file"
echo "$(basename "$file"): $size bytes linked, padded to $offset"
