#!/usr/bin/env bash
# pkr.exe, the Windows build of the pkr command, beside the native tool:
# - create writes byte for byte the native archive of the same folder (the
#   corpus originals; a generated folder with nested and empty folders, an
#   empty file, a read-only file and a Windows-1250 name; read-only, hidden
#   and system files), through a drive letter with either slash and through
#   UNC paths (also \\?\UNC\), where list and extract work too;
# - list and test print the same and end with the same code, one case per
#   outcome (good, multi-volume, sound coder, damaged, cut, not an archive);
# - extract gives back the files with their times and attributes, keeps an existing file
#   when nobody can be asked (no console), leaves nothing of an entry that
#   fails its CRC, and takes a path longer than 260 characters in the \\?\
#   form;
# - --names converts names from the code page given, the ANSI one without it;
#   arguments outside the ANSI code page work; /? and --help print the usage.
# Run by tests/wine/run after scripts/build.
set -uo pipefail
: "${MORVIK_OUT:?run me through tests/wine/run}"
pkr=$MORVIK_OUT_ROOT/bin/pkr
exe=$MORVIK_OUT/pkr.exe
corpus=$MORVIK_TOP/../shared/corpus/ace
if [ ! -x "$pkr" ] || [ ! -f "$exe" ] || [ ! -d "$corpus" ]; then
  echo "FAIL pkr.exe: native pkr, pkr.exe or the corpus missing (run scripts/build)"
  exit 1
fi
export TZ=UTC
tmp=$(mktemp -d)
# Wine keeps hidden and system in an extended attribute, which tmpfs (the
# guest's /tmp) drops before Linux 6.6: the attribute case works on disk.
disk=$(mktemp -d -p /var/tmp)
# \\morvik\pkr-tool is this folder: wine maps \\SERVER\SHARE to dosdevices/unc/SERVER/SHARE.
unc=$WINEPREFIX/dosdevices/unc/morvik/pkr-tool
mkdir -p "$(dirname "$unc")" && ln -sfn "$tmp" "$unc"
trap 'chmod -R u+w "$tmp" "$disk"; rm -rf "$tmp" "$disk" "$unc"' EXIT
failed=0
report() {  # report OK NAME [DETAIL]
  if [ "$1" -eq 0 ]; then echo "PASS $2"; else echo "FAIL $2${3:+: $3}"; failed=1; fi
}
win() { "$WINE" "$exe" "$@"; }
# A Unix path as Windows names it on wine's Z: drive, with backslashes.
dos() { local p=${1//\//\\}; echo "Z:$p"; }

gen=$tmp/generated
mkdir -p "$gen/a/b/c" "$gen/empty folder"
: >"$gen/empty.dat"
seq 1 20000 >"$gen/a/b/c/numbers.txt"
cp "$corpus/sharpcompress/Original/alice29.txt" "$gen/a/"
echo 'kept as it is' >"$gen/a/read-only.txt"
printf 'a Windows-1250 name\r\n' >"$gen/a/játék és zene.txt"
find "$gen" -exec touch -d '2001-02-03 04:05:06' {} +
chmod a-w "$gen/a/read-only.txt"

# create: the same archive as the native tool, from a folder given with
# backslashes (the generated one) and with slashes (the corpus originals).
for source in generated originals; do
  folder=$gen given=$(dos "$gen")\\
  [ $source = originals ] && folder=$corpus/sharpcompress/Original given=Z:$corpus/sharpcompress/Original/
  "$pkr" create "$tmp/$source-native.ace" "$folder/" >/dev/null
  (cd "$tmp" && win create "Z:$tmp/$source.ace" "$given" >/dev/null)
  cmp -s "$tmp/$source-native.ace" "$tmp/$source.ace"
  report $? "pkr.exe create of the $source folder writes the native archive byte for byte"
done

# list and test: the same output, messages and exit code as the native tool,
# one case per outcome (good, multi-volume, sound coder, damaged, cut, not an
# archive).
head -c 30000 "$corpus/sharpcompress/Ace.method2.ace" >"$tmp/cut.ace"
cp "$corpus/sharpcompress/Ace.method2.ace" "$tmp/damaged.ace"
printf '\xAA\x55\xAA\x55' | dd of="$tmp/damaged.ace" bs=1 seek=20000 conv=notrunc 2>/dev/null
echo 'not an archive' >"$tmp/text.ace"
cases=("list $corpus/sharpcompress/Ace.method2-solid.ace" "test $corpus/sharpcompress/Ace.method2-solid.ace"
  "test $corpus/sharpcompress/Ace.store.split.ace" "test $corpus/found/blocked-wav-q5.ace" "test $tmp/damaged.ace"
  "list $tmp/cut.ace" "test $tmp/cut.ace" "list $tmp/text.ace")
for c in "${cases[@]}"; do
  set -- $c
  command=$1 archive=$2
  # From the archive's folder, so that both name it alike.
  cd "$(dirname "$archive")" || exit 1
  "$pkr" $command "$(basename "$archive")" >"$tmp/native.out" 2>"$tmp/native.err"
  native_code=$?
  win $command "$(basename "$archive")" >"$tmp/windows.out" 2>"$tmp/windows.err"
  windows_code=$?
  sed -i 's/\r$//' "$tmp/windows.out" "$tmp/windows.err"
  cmp -s "$tmp/native.out" "$tmp/windows.out" && cmp -s "$tmp/native.err" "$tmp/windows.err" &&
    [ $native_code = $windows_code ]
  report $? "pkr.exe $command $(basename "$archive"): the native output, messages and exit code ($native_code)" \
    "exit $windows_code; $(diff "$tmp/native.out" "$tmp/windows.out" | head -3) $(diff "$tmp/native.err" "$tmp/windows.err" | head -3)"
done
cd "$tmp" || exit 1

# extract: the files come back with their times; existing ones are kept
# unasked when there is no console (exit 17), and replaced with --overwrite.
times() { (cd "$1" && find . -type f -printf '%p %TY-%Tm-%Td %TH:%TM:%TS\n' | sed 's/\.[0-9]*$//' | sort); }
win extract "$(dos "$tmp/generated.ace")" "$(dos "$tmp/x")" >/dev/null
diff -r "$gen" "$tmp/x" >/dev/null
report $? "pkr.exe extract gives back the generated folder's files"
[ "$(times "$gen")" = "$(times "$tmp/x")" ]
report $? "pkr.exe extract sets the files' times" "$(diff <(times "$gen") <(times "$tmp/x") | head -3)"
win extract "Z:$corpus/sharpcompress/Ace.method2.ace" "Z:$tmp/corpus/" >/dev/null
for f in exe/test.exe jpg/test.jpg Tect.txt.txt; do
  cmp -s "$corpus/sharpcompress/Original/$f" "$tmp/corpus/$f" || break
done
report $? "pkr.exe extract of a corpus archive gives back its originals"
echo 'mine' >"$tmp/corpus/Tect.txt.txt"
win extract "Z:$corpus/sharpcompress/Ace.method2.ace" "Z:$tmp/corpus" </dev/null >/dev/null 2>&1
code=$?
[ $code = 17 ] && [ "$(cat "$tmp/corpus/Tect.txt.txt")" = mine ]
report $? "pkr.exe extract keeps an existing file when nobody can be asked (exit 17)" "exit $code"
win extract --overwrite "Z:$corpus/sharpcompress/Ace.method2.ace" "Z:$tmp/corpus" >/dev/null 2>&1
cmp -s "$corpus/sharpcompress/Original/Tect.txt.txt" "$tmp/corpus/Tect.txt.txt"
report $? "pkr.exe extract --overwrite replaces it"

# UNC paths, plain and in the \\?\ form: create writes the native archive,
# list reads it, extract gives back the files, and an archive inside its own
# input is refused when the two are named in different forms.
win create '\\morvik\pkr-tool\unc.ace' '\\?\UNC\morvik\pkr-tool\generated\' >/dev/null
cmp -s "$tmp/generated-native.ace" "$tmp/unc.ace"
report $? "pkr.exe create from and to UNC paths writes the native archive"
win list '\\?\UNC\morvik\pkr-tool\unc.ace' 2>&1 | grep -q 'numbers\.txt'
report $? "pkr.exe list of a \\\\?\\UNC path"
win extract '\\morvik\pkr-tool\unc.ace' '\\?\UNC\morvik\pkr-tool\unc-x' >/dev/null &&
  diff -r "$gen" "$tmp/unc-x" >/dev/null
report $? "pkr.exe extract from a UNC path into a \\\\?\\UNC path gives back the files"
win create '\\morvik\pkr-tool\generated\self.ace' '\\?\UNC\morvik\pkr-tool\generated' >/dev/null 2>&1
code=$?
[ $code = 10 ] && [ ! -e "$gen/self.ace" ]
report $? "pkr.exe create refuses an archive inside its input named in the other UNC form (exit 10)" "exit $code"

# Attributes: read-only, hidden and system, set with wine's attrib (it keeps
# hidden and system in an extended attribute; a dot name is hidden), are
# stored alike by both tools and come back from pkr.exe extract.
att=$disk/attributes
mkdir -p "$att"
for f in plain hidden system read-only all .dotted; do echo "$f" >"$att/$f.txt"; done
at=$(dos "$att")
"$WINE" cmd /c "attrib +h $at\\hidden.txt & attrib +s $at\\system.txt & attrib +r $at\\read-only.txt & attrib +h $at\\all.txt & attrib +s $at\\all.txt & attrib +r $at\\all.txt" >/dev/null
shown() { "$WINE" cmd /c "attrib $(dos "$1")\\*" | tr -d '\r' | sed 's/ *Z:.*\\/ /' | sort -k2; }
"$pkr" create "$tmp/attributes-native.ace" "$att/" >/dev/null
win create "$(dos "$tmp/attributes.ace")" "$at\\" >/dev/null
cmp -s "$tmp/attributes-native.ace" "$tmp/attributes.ace" &&
  [ "$("$pkr" list "$tmp/attributes.ace" | grep -c ' \.RHSA  *\| \.\.H\.A  *\| \.\.\.SA  *\| \.R\.\.A  *')" = 5 ]
report $? "pkr.exe create stores read-only, hidden and system as the native tool does, byte for byte"
win extract "$(dos "$tmp/attributes.ace")" "$(dos "$disk/attributes-x")" >/dev/null
[ "$(shown "$att")" = "$(shown "$disk/attributes-x")" ]
report $? "pkr.exe extract sets read-only, hidden and system" "$(diff <(shown "$att") <(shown "$disk/attributes-x") | tr '\n' ' ')"

# An entry that fails its CRC leaves no file under its name, and an existing
# file of that name stays as it was (hello.ace's last byte is its data's).
cp "$corpus/small/hello.ace" "$tmp/bad-crc.ace"
chmod u+w "$tmp/bad-crc.ace"
printf X | dd of="$tmp/bad-crc.ace" bs=1 seek=106 conv=notrunc 2>/dev/null
for existing in none old; do
  mkdir -p "$tmp/bad"
  [ $existing = old ] && echo old >"$tmp/bad/HELLO"
  win extract --overwrite "$(dos "$tmp/bad-crc.ace")" "$(dos "$tmp/bad")" >/dev/null 2>&1
  code=$?
  left=$(ls -A "$tmp/bad")
  if [ $existing = old ]; then [ "$left" = HELLO ] && [ "$(cat "$tmp/bad/HELLO")" = old ]; else [ -z "$left" ]; fi
  [ $? = 0 ] && [ $code = 9 ]
  report $? "pkr.exe extract of a damaged entry (existing file: $existing) leaves nothing of it (exit 9)" \
    "exit $code, left: $left"
done

# A destination deeper than Windows' 260 characters, in the \\?\ form.
deep=$tmp/long
for i in 1 2 3 4 5 6; do deep=$deep/a-folder-name-of-fifty-characters-to-pass-MAX_PATH; done
mkdir -p "$deep"
win extract "Z:$corpus/small/hello.ace" "\\\\?\\$(dos "$deep")" >/dev/null 2>&1
code=$?
[ $code = 0 ] && [ -n "$(ls -A "$deep")" ]
report $? "pkr.exe extract into a path of $(($(dos "$deep" | wc -c) + 3)) characters (\\\\?\\ form)" "exit $code"

# Names in a code page other than the system's: ő is 0xF5 in Windows-1250,
# õ in Windows-1252. --names lists them as the native tool does and writes
# them so; without it they are read in the ANSI code page, as the original
# library did. A destination and a pattern outside the ANSI code page work.
mkdir -p "$tmp/names/in"
echo x >"$tmp/names/in/dal ő.txt"
echo y >"$tmp/names/in/plain.txt"
(cd "$tmp/names" && "$pkr" create n.ace in/ >/dev/null && "$pkr" list --names WINDOWS-1250 n.ace >native.out &&
  win list --names WINDOWS-1250 n.ace | tr -d '\r' >windows.out)
cmp -s "$tmp/names/native.out" "$tmp/names/windows.out"
report $? "pkr.exe list --names WINDOWS-1250 shows the names as the native tool does"
ansi=$(win list --json "$(dos "$tmp/names/n.ace")" | sed -n 's/.*"name_code_page": "\([^"]*\)".*/\1/p')
while read -r names dest want; do
  [ "$names" = - ] && names=() || names=(--names "$names")
  win extract "${names[@]}" "$(dos "$tmp/names/n.ace")" "$(dos "$tmp/names/$dest")" >/dev/null
  code=$?
  [ $code = 0 ] && [ "$(ls "$tmp/names/$dest" | tr '\n' /)" = "$want" ]
  report $? "pkr.exe extract ${names[*]:-(ANSI code page $ansi)} writes the names as $want" "exit $code: $(ls "$tmp/names/$dest")"
done <<CASES
WINDOWS-1250 x1250 dal ő.txt/plain.txt/
- xansi $(printf 'dal \xf5.txt' | iconv -f "$ansi" -t UTF-8)/plain.txt/
CASES
win extract --names 1250 "$(dos "$tmp/names/n.ace")" "$(dos "$tmp/names/cél ő")" "dal ő.txt" >/dev/null
code=$?
[ $code = 0 ] && [ "$(ls "$tmp/names/cél ő")" = "dal ő.txt" ]
report $? "pkr.exe extract into a folder and by a name outside the ANSI code page" "exit $code"
mkdir -p "$tmp/names/mappa ő"
echo z >"$tmp/names/mappa ő/fájl ő.txt"
(cd "$tmp/names" && "$pkr" create native-ő.ace "mappa ő" >/dev/null && win create "ő.ace" "mappa ő" >/dev/null)
cmp -s "$tmp/names/native-ő.ace" "$tmp/names/ő.ace"
report $? "pkr.exe create of a folder and into an archive named outside the ANSI code page writes the native archive"
win list --names NO-SUCH-PAGE "Z:$tmp/originals.ace" 2>"$tmp/said" >/dev/null
code=$?
[ $code = 2 ] && grep -q '^pkr: NO-SUCH-PAGE: not a code page this system has' "$tmp/said"
report $? "pkr.exe list --names with an unknown code page: its own message and exit code 2" "exit $code: $(cat "$tmp/said")"

while read -r tool help; do
  "$WINE" "$MORVIK_OUT/$tool.exe" "$help" </dev/null >"$tmp/said" 2>/dev/null
  code=$?
  [ $code = 0 ] && grep -q "^usage: $tool" "$tmp/said"
  report $? "$tool.exe $help prints the usage and ends with 0" "exit $code"
done <<'CASES'
pkr /?
pkr --help
morvik-pack /?
CASES
exit $failed
