#!/usr/bin/env bash
# The Windows dispatcher example under Wine, against the Linux simulator
# following an example script: the verdict line it prints.
#
#   dispatcher_example_under_wine.sh CASE EXAMPLE.EXE ULKPROG.EXE TERMSIM SCRIPTS WINE_RUN WINEPREFIX
#   CASE: approve | decline | never-answer (the script SCRIPTS/CASE.txt)
set -euo pipefail
case=$1 example=$2 ulkprog=$3 termsim=$4 scripts=$5 winerun=$6
export WINEPREFIX=$7

fail() { echo "FAIL ($case): $*" >&2; exit 1; }
[[ -f $termsim ]] || fail "no simulator at $termsim (build the Linux tree first, or set ULK_HOST_TERMSIM)"

root=$(mktemp -d /tmp/ulk-wine-example.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
mkdir "$root/bin" "$root/work"
cp "$ulkprog" "$root/bin/ulkprog.exe"

"$termsim" --port 0 --once --script "$scripts/$case.txt" >"$root/terminal.out" 2>&1 &
pids+=($!)
for ((i = 0; i < 200; i++)); do
  grep -q '^listening on' "$root/terminal.out" && break
  sleep 0.05
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$root/terminal.out")
[[ -n $port ]] || fail "the simulator did not start: $(cat "$root/terminal.out")"
printf '[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=%s\r\nTimeout=1\r\n' "$port" >"$root/bin/Ulkprog.ini"

# The path as a Windows program sees it: Wine maps / to Z:.
program="Z:${root//\//\\}\\bin\\ulkprog.exe"
status=0
(cd "$root/work" && timeout 90 "$winerun" "$example" "$program" 15 0123456789) \
  >"$root/example.out" 2>"$root/example.err" || status=$?
line=$(tr -d '\r' <"$root/example.out")
echo "example printed: $line (exit status $status)"
unknown='unknown — run the report (ulkprog-report)'

case $case in
  approve)
    [[ $line == approved && $status == 0 ]] || fail "expected approved: $(cat "$root/example.err" "$root/terminal.out")"
    grep -q 'confirmation received' "$root/terminal.out" || fail "no confirmation: $(cat "$root/terminal.out")"
    ;;
  decline)
    # A failure message and ulkprog.exe's exit status 1: a known failure.
    [[ $line == declined && $status == 1 ]] || fail "expected declined: $(cat "$root/example.err")"
    ;;
  never-answer)
    [[ $line == "$unknown" && $status == 2 ]] || fail "expected unknown: $(cat "$root/example.err")"
    ;;
  *) fail "unknown case" ;;
esac
