#!/bin/sh
# check-size.sh FILE LIMIT: fails when FILE is larger than LIMIT bytes.
size=$(stat -c %s "$1")
echo "$(basename "$1"): $size bytes (limit $2)"
[ "$size" -le "$2" ] || { echo "$1 is larger than $2 bytes" >&2; exit 1; }
