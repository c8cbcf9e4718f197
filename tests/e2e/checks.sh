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
