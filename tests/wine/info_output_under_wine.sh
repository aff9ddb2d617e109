#!/usr/bin/env bash
# ulkprog.exe is a GUI program; --version and --help with standard output
# redirected to a file still give their text there (in the console's code
# page when it spells every character, else UTF-8 with a byte-order mark;
# lines ended by CR LF), and no message box holds the run up.
#
#   info_output_under_wine.sh ULKPROG.EXE WINE_RUN WINEPREFIX VERSION
set -euo pipefail
ulkprog=$1 winerun=$2 version=$4
export WINEPREFIX=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp /tmp/ulk-wine-info.XXXXXX)
trap 'rm -f "$out"' EXIT

# No console window at any start: the program is built for the GUI subsystem.
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [[ -n $objdump ]]; then
  headers=$("$objdump" -p "$ulkprog")
  grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" || fail "ulkprog.exe is not a GUI program"
fi

timeout 30 "$winerun" "$ulkprog" --version >"$out" || fail "--version ended with $?"
[[ $(cat "$out") == "ulkprog $version"$'\r' ]] || fail "--version wrote: $(od -c "$out" | head -5)"

timeout 30 "$winerun" "$ulkprog" --help >"$out" || fail "--help ended with $?"
grep -q $'Usage: ulkprog\r$' "$out" || fail "--help wrote no usage: $(head -5 "$out")"
grep -q 'WM_PAYMENT_RESULT' "$out" || fail "--help does not name the window message: $(cat "$out")"
LC_ALL=C grep -q $'[^\r]$' "$out" && fail "a line of --help does not end in CR LF"
# The prefix's OEM code page (850 under en-GB) cannot spell the dispatcher's
# title: the text is UTF-8 after a byte-order mark, and the title copies
# exactly from it.
[[ $(head -c 3 "$out" | od -An -tx1 | tr -d ' ') == efbbbf ]] || fail "--help has no UTF-8 byte-order mark"
grep -q 'Dispečerský program' "$out" || fail "--help does not carry the title exactly: $(grep -a Dispe "$out" | head -2)"
echo "ok: --version and --help redirected to a file"
