#!/usr/bin/env bash
# ulkprog.exe is a GUI program; --version and --help with standard output
# redirected to a file still give their text there (UTF-8 with a
# byte-order mark, lines ended by CR LF, whatever the console's code page),
# and no message box holds the run up.
#
#   info_output_under_wine.sh ULKPROG.EXE WINE_RUN WINEPREFIX VERSION [IN_CONSOLE.EXE|- [READ_BOX.EXE]]
# With IN_CONSOLE.EXE (ulk_in_console), in a Czech prefix: the help is also
# written from consoles in code pages 852 and 1250, and each file is read
# back as Notepad reads it, by its mark or else in the ANSI code page 1250.
# With READ_BOX.EXE (ulk_read_message_box): started with neither a console
# nor an output, the help is a message box that fits the screen and names
# README.txt and the redirection.
set -euo pipefail
ulkprog=$1 winerun=$2 version=$4 inconsole=${5:-} readbox=${6:-}
[[ $inconsole == - ]] && inconsole=
export WINEPREFIX=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp /tmp/ulk-wine-info.XXXXXX)
trap 'rm -f "$out"' EXIT

# No console window at any start: the program is built for the GUI subsystem.
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [[ -n $objdump ]]; then
  headers=$("$objdump" -p "$ulkprog")
  grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" || fail "ulkprog.exe is not a GUI program"
  # Started for --version, it maps only what every program does: Winsock,
  # the window system, fonts and access lists come at their first call.
  loaded=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | sort | tr '\n' ' ')
  [[ $loaded == "KERNEL32.dll msvcrt.dll " ]] || fail "ulkprog.exe loads at start-up: $loaded"
fi

timeout 30 "$winerun" "$ulkprog" --version >"$out" || fail "--version ended with $?"
[[ $(cat "$out") == $'\xEF\xBB\xBF'"ulkprog $version"$'\r' ]] || fail "--version wrote: $(od -c "$out" | head -5)"

timeout 30 "$winerun" "$ulkprog" --help >"$out" || fail "--help ended with $?"
grep -q $'Usage: ulkprog\r$' "$out" || fail "--help wrote no usage: $(head -5 "$out")"
grep -q 'WM_PAYMENT_RESULT' "$out" || fail "--help does not name the window message: $(cat "$out")"
LC_ALL=C grep -q $'[^\r]$' "$out" && fail "a line of --help does not end in CR LF"
# Whatever the code page (850 under en-GB, which cannot spell the
# dispatcher's title, or 852 under cs-CZ, which Notepad would not read):
# the text is UTF-8 after a byte-order mark, and the title copies exactly.
[[ $(head -c 3 "$out" | od -An -tx1 | tr -d ' ') == efbbbf ]] || fail "--help has no UTF-8 byte-order mark"
grep -q 'Dispečerský program' "$out" || fail "--help does not carry the title exactly: $(grep -a Dispe "$out" | head -2)"

# Notepad's reading: UTF-8 after the mark, else the ANSI code page.
as_notepad() {
  if [[ $(head -c 3 "$1" | od -An -tx1 | tr -d ' ') == efbbbf ]]; then tail -c +4 "$1"; else iconv -f cp1250 -t utf-8 "$1"; fi
}
if [[ -n $inconsole ]]; then
  for cp in 852 1250; do
    rm -f "$out"
    timeout 30 "$winerun" "$inconsole" "$cp" "Z:$out" "$ulkprog" --help </dev/null || fail "--help from a console in $cp ended with $?"
    title=$(as_notepad "$out" | grep -o 'titled "[^"]*"' || true)
    [[ $title == 'titled "Dispečerský program"' ]] || fail "console $cp: Notepad reads the title as: $title"
  done
  echo "ok: read back as Notepad does from consoles in 852 and 1250"
fi
if [[ -n $readbox ]]; then
  # Started with no standard handles and no console to attach to.
  box=$(timeout 40 "$winerun" "$readbox" 20 "$ulkprog" --help </dev/null | tr -d '\r') || fail "no message box: $box"
  grep -q '^exit 0$' <<<"$box" || fail "--help in a message box did not end with 0: $box"
  grep -q '^box .*: fits$' <<<"$box" || fail "the box does not fit the screen: $(head -1 <<<"$box")"
  grep -q "^ulkprog $version\$" <<<"$box" || fail "the box does not name the version: $box"
  grep -q 'README.txt' <<<"$box" || fail "the box does not name README.txt: $box"
  grep -q '^  ulkprog.exe --help > help.txt$' <<<"$box" || fail "the box does not give the redirection: $box"
  grep -q '^  settings file: ' <<<"$box" || fail "the box does not tell this run's settings file: $box"
  echo "ok: the help without a console is a box that fits ($(head -1 <<<"$box"))"
fi
echo "ok: --version and --help redirected to a file"
