#!/usr/bin/env bash
# Starts or stops the desktop holder of a Wine prefix (desktop_holder.cpp),
# as the setup and the cleanup of the tests that run one at a time there.
# Started detached, its output on /dev/null, so CTest waits for none of it;
# the start returns once the holder's window is up.
#
#   desktop_holder.sh start|stop WINE_RUN HOLDER.EXE      (WINEPREFIX set)
set -euo pipefail
action=$1 wine_run=$2 holder=$3
: "${WINEPREFIX:?the prefix to hold}"
dir=$WINEPREFIX.holder
case $action in
start)
  rm -rf "$dir" && mkdir -p "$dir"
  # The prefix is made, and its services are up, before the holder starts.
  "$wine_run" cmd /c exit 0 </dev/null >/dev/null 2>&1
  # No process of the holder's keeps this script's output open.
  (cd "$dir" && exec setsid -f "$wine_run" "$holder" ready stop) </dev/null >/dev/null 2>&1
  for _ in $(seq 600); do
    [[ -e $dir/ready ]] && exit 0
    sleep 0.1
  done
  echo "desktop_holder.sh: the holder of $WINEPREFIX did not come up within 60 s" >&2
  exit 1
  ;;
stop)
  mkdir -p "$dir" && touch "$dir/stop"
  ;;
*)
  echo "usage: desktop_holder.sh start|stop WINE_RUN HOLDER.EXE" >&2
  exit 2
  ;;
esac
