# Sourced by scripts/test-windows-zip and scripts/test-windows-msi: a payment
# made in a shipped ulkprog.exe's operator window, as its user makes it.
#
# ulk_window_payment PROGRAM WORK: points the Ulkprog.ini beside PROGRAM (a
# Linux path to a ulkprog.exe in the Wine prefix of WINEPREFIX) at a fresh
# Linux terminal simulator on 127.0.0.1, starts PROGRAM without arguments
# from its own folder (as a double click does), and runs the Windows tool
# ulk_click_payment, which checks that the window "Socket application" is
# PROGRAM's, clicks "Platba" from outside the process and waits for
# "Transakce úspěšná", then closes the window. Needs ulk_termsim, ulk_wine_run
# and ulk_click (the tool's .exe). Prints the tool's lines; fails with the
# reason on standard error unless the window paid, the simulator saw the
# confirmation and the process ended.
ulk_window_termsim_pid=
ulk_window_payment() {
  local program=$1 work=$2 folder port program_pid
  folder=$(dirname "$program")
  "$ulk_termsim" --port 0 --scenario approve --once >"$work/window-termsim.out" 2>&1 &
  ulk_window_termsim_pid=$!
  for _ in $(seq 50); do
    grep -q '^listening on 127.0.0.1:' "$work/window-termsim.out" && break
    sleep 0.1
  done
  port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/window-termsim.out")
  [[ -n $port ]] || { echo "the simulator did not start: $(cat "$work/window-termsim.out")" >&2; return 1; }
  printf '[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=%s\r\n' "$port" >"$folder/Ulkprog.ini"
  (cd "$folder" && timeout 90 "$ulk_wine_run" "$program" </dev/null >"$work/window.out" 2>&1) &
  program_pid=$!
  # As Windows names it: the prefix's drive C:, else the Linux files as Z:.
  local dos_program="Z:$program"
  [[ $program == "$WINEPREFIX/drive_c/"* ]] && dos_program="C:/${program#"$WINEPREFIX/drive_c/"}"
  if ! timeout 60 "$ulk_wine_run" "$ulk_click" "${dos_program//\//\\}" 30 </dev/null >"$work/click.out" 2>&1; then
    wait "$program_pid" || true
    echo "no payment from the window: $(tr -d '\r' <"$work/click.out") $(cat "$work/window.out")" >&2
    return 1
  fi
  tr -d '\r' <"$work/click.out"
  grep -q '^client area 1005x532' "$work/click.out" ||
    { echo "the window's client area is not 1005x532 at 96 dpi" >&2; return 1; }
  wait "$program_pid" || { echo "ulkprog.exe ended with $? after its window was closed: $(cat "$work/window.out")" >&2; return 1; }
  wait "$ulk_window_termsim_pid" || true
  ulk_window_termsim_pid=
  grep -q "confirmation received" "$work/window-termsim.out" ||
    { echo "the window's payment reached the simulator unconfirmed: $(cat "$work/window-termsim.out")" >&2; return 1; }
}
