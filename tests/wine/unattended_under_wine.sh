#!/usr/bin/env bash
# One unattended payment of ulkprog.exe under Wine, as the dispatcher would
# run it, checked from outside: the message ulkprog-dispatcher.exe's window
# gets, what the terminal saw, and the log in the working directory.
#
#   unattended_under_wine.sh CASE ULKPROG.EXE DISPATCHER.EXE TERMSIM WINE_RUN WINEPREFIX POST_CLOSE.EXE
#   CASE: approve | decline | refused | silent | stopped (WM_CLOSE to its
#         hidden window while it waits: ulkprog.exe is a GUI program without
#         a console, so no Ctrl+C reaches it) | logoff (WM_QUERYENDSESSION and
#         WM_ENDSESSION to that window while it waits, and the process ended
#         the moment WM_ENDSESSION has returned, as Windows may; the run asks
#         the session to wait and gives its reason) | cancelled (a logoff
#         that is cancelled while the terminal, held with SIGSTOP, has not
#         answered yet: the run goes on and the payment succeeds) | leftover (the
#         terminal writes an approval of an earlier transaction as it accepts,
#         then declines the payment) | refund (--refund 15 0123456789) |
#         reverse (--reverse 777001 12 2) | reversal (the terminal approves and
#         resets before the confirmation: the run reverses the approval on a
#         new connection, which the terminal approves) | busy (a second run
#         while the first waits: it sends nothing and names the first)
#   TERMSIM: the Linux ulkprog-termsim, or ulkprog-termsim.exe (run under Wine)
set -euo pipefail
case=$1 ulkprog=$2 dispatcher=$3 termsim=$4 winerun=$5 post_close=$7
export WINEPREFIX=$6

fail() { echo "FAIL ($case): $*" >&2; exit 1; }
[[ -f $termsim ]] || fail "no simulator at $termsim (build the Linux tree first, or set ULK_HOST_TERMSIM)"
run_termsim=("$termsim")
[[ $termsim == *.exe ]] && run_termsim=("$winerun" "$termsim")

root=$(mktemp -d /tmp/ulk-wine-e2e.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
mkdir "$root/bin" "$root/work"
cp "$ulkprog" "$root/bin/ulkprog.exe"

# Waits (bounded) until FILE has a line matching PATTERN.
wait_for_line() {
  local file=$1 pattern=$2 seconds=$3
  for ((i = 0; i < seconds * 20; i++)); do
    # $file unquoted: it may be a glob (the log's name holds the date).
    grep -q -- "$pattern" $file 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

scenario=()
port=1 # nothing listens there: the refused case
connections=1
args=(15 0123456789)
fields='<FS>B1500<FS>T00<FS>S0123456789<ETX>'
case $case in
  approve) ;;
  # The approval waits 10 s, and the simulator is held (SIGSTOP) within
  # them until the logoff has been cancelled.
  cancelled) scenario=(--delay-ms 10000) ;;
  refund)
    args=(--refund 15 0123456789)
    fields='<FS>B1500<FS>T04<FS>S0123456789<ETX>'
    ;;
  reverse)
    args=(--reverse 777001 12 2)
    fields='<FS>B1200<FS>F777001<FS>T10<FS>b200<ETX>'
    ;;
  reversal)
    scenario=(--scenario approve-then-reset --then-scenario approve-reversal)
    connections=2
    ;;
  busy) scenario=(--scenario no-answer) ;;
  decline) scenario=(--scenario decline) ;;
  leftover) scenario=(--scenario leftover-approval) ;;
  silent | stopped | logoff) scenario=(--scenario no-answer) ;;
  refused) ;;
  *) fail "unknown case" ;;
esac
if [[ $case != refused ]]; then
  "${run_termsim[@]}" --port 0 --confirm-wait-ms 1500 --terminal-id TERM0001 --max-connections "$connections" "${scenario[@]}" \
    >"$root/terminal.out" 2>&1 &
  terminal=$!
  pids+=($terminal)
  wait_for_line "$root/terminal.out" "listening on" 10 || fail "the simulator did not start: $(cat "$root/terminal.out")"
  port=$(tr -d '\r' <"$root/terminal.out" | sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p')
fi
timeout=2
[[ $case == stopped || $case == logoff || $case == cancelled || $case == busy || $case == reversal ]] && timeout=30
printf '[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=%s\r\nTimeout=%s\r\n' "$port" "$timeout" >"$root/bin/Ulkprog.ini"

"$winerun" "$dispatcher" --once --timeout 60 >"$root/dispatcher.out" 2>&1 &
pids+=($!)
wait_for_line "$root/dispatcher.out" "^listening on" 30 || fail "the dispatcher did not start: $(cat "$root/dispatcher.out")"

start=$(date +%s.%N)
status=0
if [[ $case == busy ]]; then
  # The first run waits for an answer that never comes; the second, started
  # meanwhile, sends nothing, posts failure and ends at once with 1.
  (cd "$root/work" && exec "$winerun" "$root/bin/ulkprog.exe" 15 0123456789) >"$root/first.out" 2>&1 &
  first=$!
  pids+=($first)
  wait_for_line "$root/work/"'Komunikace*.log' " client> " 20 || fail "the first run's request was never sent"
  (cd "$root/work" && timeout 60 "$winerun" "$root/bin/ulkprog.exe" 20) >"$root/run.out" 2>&1 || status=$?
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  "$winerun" "$post_close" 10 >"$root/close.out" 2>&1 || fail "no stop delivered to the first run: $(cat "$root/close.out")"
  first_status=0
  wait "$first" || first_status=$?
  [[ $first_status == 2 ]] || fail "the first run ended with $first_status, want 2 (stopped after sending)"
  [[ $status == 1 ]] || fail "the second run ended with $status, want 1: $(cat "$root/run.out")"
  log=$(ls "$root/work"/Komunikace*.log | head -1)
  first_pid=$(sed -n 's/.* run> pid \([0-9]*\) started [0-9]* args 2: "15" "0123456789".*/\1/p' "$log" | head -1)
  [[ -n $first_pid ]] || fail "no run> line of the first run: $(cat "$log")"
  grep -q ' run> pid [0-9]* started [0-9]* args 1: "20"' "$log" || fail "no run> line of the second run"
  grep -q "; reason: another run holds the terminal (pid $first_pid)"$'\r''$' "$log" ||
    fail "the second run does not name the first ($first_pid): $(cat "$log")"
  grep -q '<FS>B2000' "$log" && fail "the second run sent its request"
  wait_for_line "$root/dispatcher.out" "WM_PAYMENT_RESULT" 10 || fail "no message reached the dispatcher"
  posted=$(grep "WM_PAYMENT_RESULT" "$root/dispatcher.out" | head -1 | tr -d "\r")
  [[ $posted == "WM_PAYMENT_RESULT failure (0, 1)" ]] || fail "posted '$posted', want failure"
  echo "ok ($case): the second run refused in ${seconds}s"
  exit 0
elif [[ $case == stopped || $case == logoff || $case == cancelled ]]; then
  stop=()
  [[ $case == logoff ]] && stop=(--end-session)
  [[ $case == cancelled ]] && stop=(--cancel-end-session)
  (cd "$root/work" && exec "$winerun" "$root/bin/ulkprog.exe" "${args[@]}") >"$root/run.out" 2>&1 &
  run=$!
  pids+=($run)
  wait_for_line "$root/work/"'Komunikace*.log' " client> " 20 || fail "the request was never sent"
  # The terminal answers only once the logoff has been cancelled.
  [[ $case == cancelled ]] && kill -STOP "$terminal"
  start=$(date +%s.%N)
  "$winerun" "$post_close" "${stop[@]}" 10 >"$root/close.out" 2>&1 || fail "no stop delivered: $(cat "$root/close.out")"
  # A cancelled logoff leaves the run to its answer, at most 10 s after the request.
  waits=100
  if [[ $case == cancelled ]]; then
    kill -CONT "$terminal"
    waits=600
  fi
  for ((i = 0; i < waits && $(kill -0 "$run" 2>/dev/null && echo 1 || echo 0); i++)); do sleep 0.05; done
  kill -0 "$run" 2>/dev/null && fail "still running $((waits / 20)) s after the stop"
  wait "$run" || status=$?
elif [[ $case == reversal ]]; then
  # The program is held (SIGSTOP) from the terminal's acknowledgement until
  # the terminal has written its approval and reset the line, as a busy till
  # would be: the reset then always comes before the confirmation can be
  # written, however the processes are scheduled.
  (cd "$root/work" && exec "$winerun" "$root/bin/ulkprog.exe" "${args[@]}") >"$root/run.out" 2>&1 &
  run=$!
  pids+=($run)
  wait_for_line "$root/terminal.out" "send <STX>B001TERM0001[0-9]*A5A5<ETX>" 30 || fail "no acknowledgement: $(cat "$root/terminal.out")"
  kill -STOP "$run"
  held=yes
  grep -q "resetting the connection" "$root/terminal.out" && held=no
  wait_for_line "$root/terminal.out" "resetting the connection" 10 || held=no
  kill -CONT "$run"
  [[ $held == yes ]] || fail "the program was not held from the acknowledgement to the reset: $(cat "$root/terminal.out")"
  for ((i = 0; i < 1200 && $(kill -0 "$run" 2>/dev/null && echo 1 || echo 0); i++)); do sleep 0.05; done
  kill -0 "$run" 2>/dev/null && fail "still running 60 s after the reset"
  wait "$run" || status=$?
else
  (cd "$root/work" && timeout 60 "$winerun" "$root/bin/ulkprog.exe" "${args[@]}") >"$root/run.out" 2>&1 || status=$?
fi
seconds=$(echo "$(date +%s.%N) - $start" | bc)

log=$(ls "$root/work"/Komunikace*.log 2>/dev/null | head -1 || true)
# The exit status says what is known of the outcome: 0 success, 1 a known
# failure (declined, nothing sent), 2 failure with the outcome at the
# terminal unknown (sent, and no final answer, or stopped after sending).
# At the logoff the process may be ended from outside (Wine's exit status
# then says nothing); the log and the probe's line say what it ended with.
case $case in
  approve | refund | reverse | cancelled) want_status=0 ;;
  decline | refused | leftover | reversal) want_status=1 ;;
  *) want_status=2 ;;
esac
[[ $case == logoff || $status == "$want_status" ]] || fail "ulkprog.exe ended with $status, want $want_status: $(cat "$root/run.out")"

wait_for_line "$root/dispatcher.out" "WM_PAYMENT_RESULT\|unknown message" 10 ||
  fail "no message reached the dispatcher: $(cat "$root/dispatcher.out")"
posted=$(grep "WM_PAYMENT_RESULT\|unknown message" "$root/dispatcher.out" | tr -d "\r")
if ((want_status == 0)); then want="WM_PAYMENT_RESULT success (1, 0)"; else want="WM_PAYMENT_RESULT failure (0, 1)"; fi
[[ $posted == "$want" ]] || fail "posted '$posted', want '$want'"

[[ -n $log ]] || fail "no log in the working directory"
# The run's first line names it; its last says what was posted, the status,
# and that ulkprog-dispatcher.exe (wide calls) was found by its UTF-16 title.
quoted=$(printf ' "%s"' "${args[@]}")
head -1 "$log" | grep -q ' run> pid [0-9]* started [0-9]\{17\} args ' || fail "no run> line first: $(cat "$log")"
head -1 "$log" | tr -d '\r' | grep -q -- " args ${#args[@]}:${quoted}\$" || fail "the run> line does not name the arguments: $(head -1 "$log")"
result=$(tail -1 "$log" | tr -d '\r')
[[ $result == *" result> "*" exit $want_status, delivered: window message posted (UTF-16 title); reason: "* ]] ||
  fail "the log's last line is '$result', want a result> line with exit $want_status, delivered to the UTF-16 title"
case $case in
  approve | refund | reverse | cancelled) want_reason=approved ;;
  decline | leftover) want_reason="declined 51" ;;
  refused) want_reason="connection failed (*" ;;
  reversal) want_reason="confirmation not written, reversed" ;;
  silent) want_reason="no final answer in 2 s" ;;
  *) want_reason="stopped (signal or window message)" ;;
esac
# shellcheck disable=SC2053 # the refused case's reason holds the system's error text
[[ ${result##*; reason: } == $want_reason ]] || fail "the reason is '${result##*; reason: }', want '$want_reason'"
if [[ $case == refused ]]; then
  grep -q ' client> ' "$log" && fail "a request was logged though nothing was sent"
  # A refusal is not waited out.
  (($(echo "$seconds < 15" | bc))) || fail "the refused run took ${seconds}s"
else
  [[ -n $log ]] || fail "no log in the working directory"
  grep -q ' client> <STX>B001        ' "$log" || fail "the request is not in the log: $(cat "$log")"
  grep -qF "$fields" "$log" || fail "the request's fields are not in the log (want $fields): $(cat "$log")"
  # Every line ends in CR LF, whatever Wine does with text files.
  if LC_ALL=C grep -q $'[^\r]$' "$log" || [[ $(tail -c 2 "$log" | od -An -tx1 | tr -d ' ') != 0d0a ]]; then
    fail "a log line does not end in CR LF: $(od -c "$log" | head -20)"
  fi
  # The confirmation is the client's own acknowledgement, with the terminal's identifier.
  confirmed=no
  grep -q ' client> <STX>B001TERM0001.*A5A5<ETX>' "$log" && confirmed=yes
  if [[ $case == reversal ]]; then
    # The approval's confirmation met the reset; the reversal of its code,
    # with the same amount, went out on a second connection and was confirmed.
    grep -q ' unsent> \[[0-9]* .*\] <STX>B001TERM0001.*A5A5<ETX>' "$log" || fail "no unsent confirmation: $(cat "$log")"
    grep -q ' client> <STX>B001        .*<FS>B1500<FS>F123456<FS>T10<ETX>' "$log" || fail "no reversal sent: $(cat "$log")"
    [[ $confirmed == yes ]] || fail "the reversal's approval was not confirmed"
    wait_for_line "$root/terminal.out" "connection 2 " 10 || fail "no second connection: $(cat "$root/terminal.out")"
  elif ((want_status == 0)); then
    [[ $confirmed == yes ]] || fail "no confirmation in the log"
    wait_for_line "$root/terminal.out" "confirmation received, identifier 'TERM0001'" 10 ||
      fail "the confirmation did not reach the simulator: $(cat "$root/terminal.out")"
  else
    [[ $confirmed == no ]] || fail "a failure was confirmed"
    # Not even the leftover, which came before any acknowledgement.
    grep -q ' client> .*A5A5<ETX>' "$log" && fail "something was confirmed: $(cat "$log")"
    grep -q "confirmation received" "$root/terminal.out" && fail "the simulator got a confirmation"
  fi
  if [[ $case == stopped || $case == logoff ]]; then
    (($(echo "$seconds < 5" | bc))) || fail "the stopped run took ${seconds}s to end"
    want_stop='^posted WM_CLOSE'
    # The session is asked to wait while the payment is in flight; the
    # logoff goes ahead all the same, and WM_ENDSESSION stops the run.
    [[ $case == logoff ]] && want_stop='^WM_QUERYENDSESSION answered no'
    grep -q "$want_stop" "$root/close.out" || fail "not stopped as asked: $(cat "$root/close.out")"
    close_note=" ($(tr -d "\r" <"$root/close.out" | tail -1))"
    # Ended by the probe the moment WM_ENDSESSION returned (99), or by itself
    # before that; the message and the result> line are there either way.
    [[ $case != logoff ]] || grep -q "^sent WM_ENDSESSION, process ended with \(99\|$want_status\)"$'\r'"\?\$" "$root/close.out" ||
      fail "the process did not end after WM_ENDSESSION: $(cat "$root/close.out")"
  fi
  if [[ $case == logoff || $case == cancelled ]]; then
    # The reason the logoff screen shows, read back where the system can
    # (Wine 8 keeps none: its ShutdownBlockReasonQuery is not implemented).
    block=$(tr -d '\r' <"$root/close.out" | sed -n 's/^block reason: //p')
    [[ $block == "A card payment at the terminal is not finished yet; ending the session now may leave it in doubt." ||
       $block == "not supported" ]] || fail "the shutdown-block reason is '$block'"
    close_note+=" (block reason: ${block:0:20}...)"
  fi
  if [[ $case == cancelled ]]; then
    grep -q '^WM_QUERYENDSESSION answered no' "$root/close.out" || fail "the logoff was not asked to wait: $(cat "$root/close.out")"
    grep -q '^sent WM_ENDSESSION(FALSE)' "$root/close.out" || fail "the logoff was not cancelled: $(cat "$root/close.out")"
  fi
  if [[ $case == silent ]]; then
    # The whole time-out (2 s) is waited out, and not much more.
    (($(echo "$seconds >= 2" | bc))) || fail "the silent terminal's run ended after ${seconds}s"
  fi
fi
echo "ok ($case): $posted in ${seconds}s${close_note:-}"
