# checks.sh: what the end-to-end scripts share, sourced by each. Every run gets
# a work folder of its own (also its TMPDIR, so qern-host's private bus lives
# there) and no bus, bundle or signature from the caller's environment.
work=$(mktemp -d /tmp/qern-e2e-XXXXXX)
export TMPDIR=$work
unset DBUS_SESSION_BUS_ADDRESS QERN_PLUGIN QERN_SIGNATURE

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" == "$2" ] || fail "$3: got [$1], expected [$2]"; }
expect_has() { grep -qF -- "$2" <<<"$1" || fail "$3: [$2] not in [$1]"; }

# start_bus: a private dbus-daemon in the work folder for this run; its pid in
# $daemon (the caller's cleanup stops it), its address exported.
start_bus() {
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" \
    --print-address=1 >"$work/address" 2>/dev/null &
  daemon=$!
  for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.05; done
  export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/address")
  [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "the test's bus did not start"
}

# The peer scripts' processes: the pids of the peers they start ($pids), the
# pid a launched KARTOVO writes ($work/krt1.pid) and the test's bus ($daemon)
# are stopped, and the work folder removed, when the script ends.
pids=()
daemon=""
stop_peers_and_bus() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -s "$work/krt1.pid" ] && kill "$(cat "$work/krt1.pid")" 2>/dev/null
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}

# install_kartovo PEER: KARTOVO in its default place under $work/Applications,
# a script that becomes qern-peer PEER (same pid, written to $work/krt1.pid)
# logging to $work/krt1.log.
install_kartovo() {
  local app="$work/Applications/KARTOVO Folder/KARTOVO.app/Contents/MacOS"
  mkdir -p "$app"
  cat >"$app/KARTOVO" <<SCRIPT
#!/bin/sh
echo \$\$ >"$work/krt1.pid"
exec "$1" --log "$work/krt1.log"
SCRIPT
  chmod +x "$app/KARTOVO"
}
