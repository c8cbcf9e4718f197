#!/usr/bin/env bash
# End-to-end tests of what a stuck peer, a killed host, a full disk and an
# unusual file or greeting must not do: hold the host, leave anything behind,
# lose what a file was, or reach another file.
# Environment: QERN_HOST (the program; qern-peer is beside it), QERN_E2E.
set -uo pipefail

source "$(dirname "$0")/checks.sh"
peer=$(dirname "$QERN_HOST")/qern-peer
sol="$QERN_E2E/reliability"
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  chmod -R u+w "$work" 2>/dev/null
  stop_peers_and_bus
}
trap cleanup EXIT
unset QERN_APP_FOLDER QERN_APPLICATIONS QERN_STARTUP_VOLUME
chmod 755 "$work"
mkdir -p "$work/disk"
export QERN_VOLUMES="Disk=$work/disk"
ms_now() { echo $(( $(date +%s%N) / 1000000 )); }
# QERN_CASES="send kill ..." runs only those parts (all when unset).
wanted() { [ -z "${QERN_CASES:-}" ] || [[ " $QERN_CASES " == *" $1 "* ]]; }
temporaries() { find "$1" -maxdepth 1 -name '.qern-*.tmp' | wc -l; }

# As root or as an ordinary user (nobody), where this machine allows it.
mkdir -m 1777 "$work/tmp-nobody"
as_user() {
  if [ "$1" = root ]; then shift; "$@"; else
    shift; TMPDIR="$work/tmp-nobody" setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  fi
}
xattr() { python3 -c 'import os,sys
try:
    if len(sys.argv) > 3: os.setxattr(sys.argv[1], sys.argv[2], sys.argv[3].encode())
    else: print(os.getxattr(sys.argv[1], sys.argv[2]).decode())
except OSError: sys.exit(1)' "$@"; }
if [ "$(id -u)" != 0 ] || ! as_user nobody "$QERN_HOST" version >/dev/null 2>&1; then
  echo "skipped: the cases of an ordinary user (not root, or nobody cannot run $QERN_HOST here)"
  users="root"
else
  users="root nobody"
fi

# ---- 1. a peer that stops reading holds no send longer than the timeout ----
if wanted send; then
# The test's own bus with small limits: the daemon takes 8 MB for a peer,
# then stops reading from the sender.
cat >"$work/limits.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">8000000</limit>
  <limit name="max_outgoing_bytes">8000000</limit>
  <limit name="max_message_size">4000000</limit>
</busconfig>
CONF
dbus-daemon --config-file="$work/limits.conf" --nofork --print-address=1 >"$work/address" 2>/dev/null &
daemon=$!
for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/address")
"$peer" --signature KRT1 </dev/null >"$work/krt1.out" 2>"$work/krt1.err" &
krt1=$!
pids+=($krt1)
for _ in $(seq 100); do grep -q "is running" "$work/krt1.err" && break; sleep 0.05; done
kill -STOP $krt1
export QERN_BUS_SEND_TIMEOUT_MS=500
start=$(ms_now) last=$start longest=0
while read -r line; do
  now=$(ms_now)
  (( now - last > longest )) && longest=$(( now - last ))
  last=$now
  echo "$line" >>"$work/sends"
done < <("$QERN_HOST" run "$sol/stuck_peer.lua" 30 2>"$work/err")
total=$(( $(ms_now) - start ))
# One alert a refused send; the line after it that explains the code is not counted.
failed=$(grep -v "^qern-host: Error: " "$work/err" | grep -c "Error: -609")
sent=$(( 30 - failed ))
echo "stuck peer: 30 sends of 1 MB, $sent taken, $failed refused; longest send $longest ms, run $total ms"
expect_eq "$(wc -l <"$work/sends")" 30 "every send returned"
[ "$failed" -gt 0 ] || fail "no send was refused by a stopped peer's full queue"
[ "$longest" -lt 1500 ] || fail "a send waited $longest ms with a 500 ms timeout"
expect_has "$(cat "$work/err")" "the bus took no event for 500 ms" "the note on standard error"
# Every event the host took is delivered once the peer reads again, and no
# refused one; but for the one still queued when the host ended with the
# peer stopped, which its note at the end says it dropped.
dropped=$(grep -c "events still queued for the bus after" "$work/err")
kill -CONT $krt1
for _ in $(seq 200); do [ "$(wc -l <"$work/krt1.out")" -ge "$((sent - dropped))" ] && break; sleep 0.05; done
sleep 0.2
expect_eq "$(grep -c '"MSSG","TEXT","INFO"' "$work/krt1.out")" "$((sent - dropped))" \
  "events delivered after the peer went on ($sent taken, $dropped dropped at the end)"
# One SIGTERM ends a host sending to a stopped peer.
kill -STOP $krt1
"$QERN_HOST" run "$sol/stuck_peer.lua" 1000 >/dev/null 2>"$work/err" &
host=$!
for _ in $(seq 200); do grep -q "Error: -609" "$work/err" && break; sleep 0.05; done
start=$(ms_now)
kill -TERM $host
wait $host
took=$(( $(ms_now) - start ))
echo "stuck peer: SIGTERM ended the host in $took ms"
[ "$took" -lt 3000 ] || fail "one SIGTERM took $took ms to end the host"
kill -CONT $krt1
kill $krt1 $daemon 2>/dev/null
wait $krt1 $daemon 2>/dev/null
daemon=""
unset DBUS_SESSION_BUS_ADDRESS QERN_BUS_SEND_TIMEOUT_MS
fi

# ---- 2. kill -9 in the middle of a 200 MB copy leaves nothing behind ----
if wanted kill; then
dd if=/dev/zero of="$work/disk/big.bin" bs=1M count=200 status=none
cat >"$work/copy.lua" <<'LUA'
print(QERN_External("KRT1CopyFile", "Disk:big.bin|Disk:copy.bin"))
LUA
kills=0
for _ in $(seq 30); do
  "$QERN_HOST" run "$work/copy.lua" >/dev/null 2>&1 &
  h=$!
  for _ in $(seq 500); do [ "$(temporaries "$work/disk")" -gt 0 ] && break; sleep 0.01; done
  if [ "$(temporaries "$work/disk")" -gt 0 ] && pgrep -f -- "$work/qern-bus-" >/dev/null; then
    kill -9 $h && kills=$((kills + 1))
  fi
  wait $h 2>/dev/null
  [ $kills -ge 8 ] && break
done
[ $kills -ge 3 ] || fail "only $kills kills landed in the middle of a copy"
for _ in $(seq 100); do pgrep -f -- "$work/qern-bus-" >/dev/null || break; sleep 0.05; done
daemons=$(pgrep -f -- "$work/qern-bus-" | wc -l)
folders=$(ls -d "$work"/qern-bus-* 2>/dev/null | wc -l)
left=$(temporaries "$work/disk")
"$QERN_HOST" call KRT1WriteTextToFile "Disk:note.txt|after" >/dev/null
after=$(temporaries "$work/disk")
echo "kill -9: $kills kills in a copy left $daemons daemons, $folders bus folders, $left temporary files; after the next write $after"
expect_eq "$daemons|$folders" "0|0" "no private bus outlives a killed host"
expect_eq "$after" 0 "the next write in the folder removes the dead writers' temporary files"
rm -f "$work/disk/big.bin" "$work/disk/copy.bin"
fi

# ---- 3. one way from a classic path to a file ----
if wanted names; then
# Three names with no Mac OS Roman form all list as "a?.txt": that name is
# refused; a folder where "b?.txt" can only be one file leads to that one.
mkdir -p "$work/disk/names/one"
printf 1 >"$work/disk/names/"$'a\xff.txt'
printf 2 >"$work/disk/names/"$'a\xfe.txt'
printf 3 >"$work/disk/names/a日.txt"
printf 'only b' >"$work/disk/names/one/"$'b\xff.txt'
call() { "$QERN_HOST" call "$@" 2>"$work/err"; }
expect_eq "$(call KRT1FileExists 'Disk:names:a?.txt')" FALSE "an ambiguous name does not exist"
call KRT1WriteTextToFile 'Disk:names:a?.txt|overwritten' >/dev/null
expect_has "$(cat "$work/err")" "Error: -37" "writing to an ambiguous name is refused"
expect_eq "$(cat "$work/disk/names/"a*.txt | fold -w1 | sort | tr -d '\n')" "123" "none of the three was touched"
expect_eq "$(ls "$work/disk/names" | wc -l)" 4 "and no fourth file was made"
call KRT1DeleteFile 'Disk:names:a?.txt' >/dev/null
expect_eq "$(ls "$work/disk/names" | wc -l)" 4 "deleting an ambiguous name deletes nothing"
expect_eq "$(call KRT1FileExists 'Disk:names:one:b?.txt')" TRUE "the one file a name stands for"
expect_eq "$(call KRT1GetCharsFromFile '1|6|Disk:names:one:b?.txt')" "only b" "is the one read"
call KRT1WriteTextToFile 'Disk:names:one:b?.txt|written' >/dev/null
expect_eq "$(ls "$work/disk/names/one")|$(cat "$work/disk/names/one/"$'b\xff.txt')" $'b\xff.txt|written' \
  "is the one written"
call KRT1DeleteFile 'Disk:names:one:b?.txt' >/dev/null
expect_eq "$(ls "$work/disk/names/one" | wc -l)" 0 "is the one deleted"
echo "names: an ambiguous name is refused (-37), a unique stand-in reads, writes and deletes its own file"
fi

# ---- 4, 5. one rule for permissions; a rewrite keeps what the file was ----
if wanted permissions && [ "$(id -u)" != 0 ]; then
  echo "skipped: the permission table (it sets owners, so it runs as root)"
elif wanted permissions; then
# Each row: the user, the folder's mode, the file's owner and mode, its
# number of names, and whether a write and a re-stamp may change it.
original='FDBD2005 and more than nineteen bytes'
anew='FDBD2005 written anew, more than twenty'
restamped='FDBD2010 written anew, more than twenty'
rows=0
while read -r user dmode owner fmode links expect; do
  [[ -z "$user" || "$user" == \#* || " $users " != *" $user "* ]] && continue
  rows=$((rows + 1))
  label="$user, folder $dmode, $owner's $fmode file, $links name(s)"
  dir="$work/disk/row$rows"
  mkdir -p "$dir"
  printf '%s' "$original" >"$dir/f.txt"
  [ "$links" -gt 1 ] && ln "$dir/f.txt" "$work/disk/row$rows-link.txt"
  chown "$owner:$([ "$owner" = root ] && echo root || echo nogroup)" "$dir/f.txt"
  chmod "$fmode" "$dir/f.txt"
  xattr "$dir/f.txt" user.kept yes && kept=yes || kept=""
  chmod "$dmode" "$dir"
  before=$(stat -c '%U:%G %a %h' "$dir/f.txt")
  # The write, then the re-stamp: each changes the file or is refused.
  for step in "KRT1WriteTextToFile|Disk:row$rows:f.txt|$anew|$anew|write" \
              "KRT1ChangeBrindleSubmitIDsInFile|2010|Disk:row$rows:f.txt|$restamped|re-stamp"; do
    IFS='|' read -r op p1 p2 changed what <<<"$step"
    as_user "$user" "$QERN_HOST" call "$op" "$p1|$p2" >/dev/null 2>"$work/err"
    if [ "$expect" = written ]; then
      expect_eq "$(cat "$dir/f.txt")" "$changed" "$what done ($label)"
    else
      expect_eq "$(cat "$dir/f.txt")" "$original" "$what refused ($label)"
      expect_has "$(cat "$work/err")" "Error: -54" "the $what's refusal ($label)"
    fi
  done
  expect_eq "$(stat -c '%U:%G %a %h' "$dir/f.txt")" "$before" "owner, group, mode and links kept ($label)"
  [ -n "$kept" ] && expect_eq "$(xattr "$dir/f.txt" user.kept)" yes "extended attribute kept ($label)"
  [ "$links" -gt 1 ] && expect_eq "$(cat "$work/disk/row$rows-link.txt")" "$(cat "$dir/f.txt")" "the other name ($label)"
  expect_eq "$(temporaries "$dir")$(find "$work/disk" -maxdepth 1 -name '.qern-*' | wc -l)" "00" "no temporary file ($label)"
  chmod 755 "$dir"
done <<'ROWS'
# user  folder owner  mode links expect
root    0755   nobody 0640 1     written
root    0755   root   0644 2     written
root    0755   root   0444 1     refused
nobody  0755   root   0666 1     written
nobody  1777   root   0666 1     written
nobody  1777   root   0644 1     refused
nobody  0777   nobody 0444 1     refused
nobody  0777   nobody 0640 1     written
nobody  0777   root   0666 2     written
ROWS
echo "permissions: $rows rows of the table hold (users: $users)"
fi

# ---- 6. a full disk on the in-place path leaves the original whole ----
if wanted diskfull; then
small="$work/small"
mkdir -p "$small"
if mount -t tmpfs -o size=1m qern-test "$small" 2>/dev/null; then
  mounts+=("$small")
  # In place twice: a file with two names (its spool beside it), and for an
  # ordinary user a file in a folder they cannot write (its spool elsewhere).
  for how in "root link 600000" "nobody folder 1100000"; do
    read -r user why bytes <<<"$how"
    [[ " $users " != *" $user "* ]] && { echo "skipped: the disk-full case of $user"; continue; }
    rm -f "$small"/*
    head -c 300000 /dev/urandom >"$small/f.txt"
    chmod 666 "$small/f.txt"
    [ "$why" = link ] && ln "$small/f.txt" "$small/link.txt"
    cp "$small/f.txt" "$work/f.orig"
    chmod 755 "$small"
    out=$(as_user "$user" env QERN_VOLUMES="Small=$small" "$QERN_HOST" run "$sol/call.lua" \
      KRT1WriteTextToFile "Small:f.txt|" "$bytes" 2>"$work/err")
    size=$(stat -c %s "$small/f.txt")
    echo "disk full: $user rewriting a 300 kB file ($why) with $bytes bytes on a 1 MB tmpfs: it has $size bytes after"
    cmp -s "$small/f.txt" "$work/f.orig" || fail "the original was changed by a rewrite that found the disk full ($how)"
    expect_has "$(cat "$work/err")" "Error writing to file:" "the failure is reported ($how)"
    expect_eq "$(temporaries "$small")" 0 "no temporary file on the full disk ($how)"
  done
else
  echo "skipped: the disk-full case (no tmpfs may be mounted here)"
fi
fi

# ---- 7. a greeting's claims are checked ----
if wanted greetings; then
start_bus
printf '#!/bin/sh\ntouch "%s/forged-ran"\n' "$work" >"$work/disk/forged"
chmod +x "$work/disk/forged"
out=$("$QERN_HOST" --applications "$work/none" run "$sol/greetings.lua" "$peer" "Disk:forged" 2>"$work/err")
sleep 0.3
echo "greetings: $(tr '\n' ';' <<<"$out") forged path run: $([ -e "$work/forged-ran" ] && echo yes || echo no)"
expect_eq "$out" $'received KRT1:Disk:forged,ABCD:\nsend AskUserToLaunch\nself TRUE' \
  "forged greetings reach the solution as messages, and nothing of theirs is believed"
[ ! -e "$work/forged-ran" ] || fail "a forged greeting's launch path was run"
kill $daemon 2>/dev/null
wait $daemon 2>/dev/null
daemon=""
unset DBUS_SESSION_BUS_ADDRESS
fi

echo "ok: reliability"
