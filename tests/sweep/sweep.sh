#!/usr/bin/env bash
# sweep.sh: the allocation-failure sweep. Every end-to-end session
# (tests/e2e/*_session.lua, examples/demo.lua) and every block of the call
# table (calls.txt) runs in qern-host with its Nth allocation failing, for
# N = 1, 2, ... up to one past the allocations the run makes, once failing
# only that allocation (--fail-alloc N) and once that one and every later one
# (--fail-alloc-persistent N). Each run must end without a crash or a
# sanitizer report, leave no handle, pointer block or text of the host live
# after the plug-in's shutdown, and answer every failure it reached with an
# alert (the memory alert, an error code's, or a family's own), unless its
# output is what it is without the failure (the call got past it) or the
# target silenced the alerts. After a single
# failure, the call table's next calls must still give the right result.
#
# Usage: sweep.sh            Environment: QERN_HOST (the program), QERN_SOURCE
# (the source tree; default: two folders up), QERN_SWEEP_JOBS (parallel runs;
# default: four times the number of processors).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=${QERN_SOURCE:-$(cd "$here/../.." && pwd)}

# A fresh folder for run $1, the volume Sweep, with the application folder
# Sweep:App: and an empty Applications folder; prints its path.
# volume_settings: the settings that name them, for env.
make_volume() {
  local vol="$SWEEP_WORK/vol-$1"
  mkdir -p "$vol/App" "$vol/Applications"
  echo "$vol"
}
volume_settings() { echo "QERN_VOLUMES=Sweep=$1 QERN_APP_FOLDER=$1/App QERN_APPLICATIONS=$1/Applications"; }

# ---- one run (sweep.sh --job TARGET MODE N INDEX) ---------------------------
if [ "${1:-}" = "--job" ]; then
  target=$2 mode=$3 n=$4 index=$5
  digits=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ
  sig="S${digits:$((index / 1296 % 36)):1}${digits:$((index / 36 % 36)):1}${digits:$((index % 36)):1}"
  flag=--fail-alloc
  [ "$mode" = persistent ] && flag=--fail-alloc-persistent
  out="$SWEEP_WORK/job-$index.out" err="$SWEEP_WORK/job-$index.err"
  kind=$(cat "$SWEEP_WORK/$target.kind")
  vol=$(make_volume "$index")
  if [ "$kind" = run ]; then
    (cd "$source" && env $(volume_settings "$vol") "$QERN_HOST" --signature "$sig" $flag "$n" \
      run "$(cat "$SWEEP_WORK/$target.file")") >"$out" 2>"$err" </dev/null
  else
    env $(volume_settings "$vol") "$QERN_HOST" --signature "$sig" $flag "$n" \
      <"$SWEEP_WORK/$target.in" >"$out" 2>"$err"
  fi
  rc=$?
  where="$(cat "$SWEEP_WORK/$target.name"), $flag $n"
  report=""
  problem() { report+="FAIL: $where: $*"$'\n'"  stderr: $(tail -c 300 "$err" | tr -s '\n -' ' ')"$'\n'; }
  if [ $rc -ne 0 ] && [ $rc -ne 1 ]; then problem "exit status $rc"; fi
  if grep -q "Sanitizer\|runtime error:" "$err"; then problem "a sanitizer report"; fi
  grep -q "live at exit: 0 handles, 0 pointers, 0 texts" "$err" ||
    problem "left live: $(grep 'live at exit' "$err" || echo 'no report')"
  # New record IDs differ from run to run, and so does the signature.
  normal() { sed -E -e 's/[0-9A-Z]{8}[0-9A-HJ-NP-Z]{12}/<ID>/g' -e "s/$1/<SIG>/g" "$2" |
             sed -e "s|$vol|<VOL>|g" -e "s|${vol//\//:}|<VOL>|g"; }
  # A target that silences the alerts (KRT1SetNoUserInterface true) has
  # failures that are silent by design: the one that keeps the switch from
  # being turned back, and, in a persistent run, every one after it.
  silenced=false
  [ -s "$SWEEP_WORK/$target.silences" ] && silenced=true
  # An alert: the memory alert, an error code's alert, or any dialog the run
  # without a failure does not show (a family's own words for it).
  alerted=false
  if grep -q "Not enough memory to complete this operation.\|An error occurred in the plug-in" "$err" ||
     ! cmp -s <(grep '^| ' "$err") "$SWEEP_WORK/$target.dialogs"; then
    alerted=true
  fi
  if grep -q "fail-alloc $n reached" "$err" && ! $silenced && ! $alerted &&
     ! cmp -s <(normal "$sig" "$out") "$SWEEP_WORK/$target.expected"; then
    problem "the failure was reached, no alert was shown and the output changed:" \
      "$(diff <(normal "$sig" "$out") "$SWEEP_WORK/$target.expected" | head -6 | tr '\n' ' ')"
  fi
  # The two calls after the block: both right after a failure in the block,
  # at least one when the failure was in one of them.
  if [ "$kind" = calls ] && [ "$mode" = once ]; then
    last=$(tail -2 "$out" | tr '\n' ' ')
    if [ "$n" -le "$(cat "$SWEEP_WORK/$target.before")" ]; then
      [ "$last" = "ok ok " ] || problem "the calls after the failure went wrong: [$last]"
    else
      grep -q "ok" <<<"$last" || problem "the call after the failure went wrong: [$last]"
    fi
  fi
  rm -rf "$out" "$err" "$vol"
  printf '%s' "$report" # one write: the reports of parallel runs do not mix
  exit 0
fi

# ---- the sweep --------------------------------------------------------------
[ -x "${QERN_HOST:-}" ] || { echo "sweep.sh: QERN_HOST must name qern-host" >&2; exit 2; }
# Runs mostly wait (on the bus, in a solution's host.wait): more at once than
# there are processors.
jobs=${QERN_SWEEP_JOBS:-$(($(nproc) * 4))}
source "$source/tests/e2e/checks.sh"
export SWEEP_WORK=$work QERN_HOST
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
start_bus

# Every operation of the dispatch table (as its reference page lists them)
# has a line in the call table.
missing=$(comm -23 <(sed -n 's/^### \([A-Za-z0-9_]*\)$/\1/p' "$source/docs/operations.md" | sort -u) \
                   <(grep -v '^#' "$here/calls.txt" | cut -f1 | grep . | sort -u))
[ -z "$missing" ] || { echo "FAIL: operations without a line in calls.txt: $missing"; exit 1; }

targets=()
t=0
for f in "$source"/tests/e2e/*_session.lua "$source/examples/demo.lua"; do
  [ -f "$f" ] || continue
  t=$((t + 1))
  echo run >"$SWEEP_WORK/t$t.kind"
  echo "$f" >"$SWEEP_WORK/t$t.file"
  basename "$f" >"$SWEEP_WORK/t$t.name"
  targets+=("t$t")
done
# Each block of the call table, as session lines, then the call that must
# still work after a failure (twice: the failure may be in the first).
block=0 lines=0
flush_block() {
  [ $lines -gt 0 ] || return
  cp "$SWEEP_WORK/t$t.in" "$SWEEP_WORK/t$t.block"
  printf 'KRT1GetNthLine|2|sweep\rok\nKRT1GetNthLine|2|sweep\rok\n' >>"$SWEEP_WORK/t$t.in"
  targets+=("t$t")
  lines=0
}
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    '#'*) continue ;;
    '') flush_block; continue ;;
  esac
  if [ $lines -eq 0 ]; then
    t=$((t + 1)) block=$((block + 1))
    echo calls >"$SWEEP_WORK/t$t.kind"
    echo "calls.txt block $block" >"$SWEEP_WORK/t$t.name"
    : >"$SWEEP_WORK/t$t.in"
  fi
  name=${line%%$'\t'*} param=${line#*$'\t'}
  [ "$param" = "$line" ] && param=""
  printf '%s|%b\n' "$name" "$param" >>"$SWEEP_WORK/t$t.in"
  lines=$((lines + 1))
done <"$here/calls.txt"
flush_block

# What each target does without a failure: its output and its allocations.
list="$SWEEP_WORK/jobs"
: >"$list"
index=0 failed=0
for target in "${targets[@]}"; do
  name=$(cat "$SWEEP_WORK/$target.name")
  rm -rf "$SWEEP_WORK/vol-base"
  vol=$(make_volume base)
  if [ "$(cat "$SWEEP_WORK/$target.kind")" = run ]; then
    (cd "$source" && env $(volume_settings "$vol") "$QERN_HOST" --signature SBAS \
      --fail-alloc 1000000000 run "$(cat "$SWEEP_WORK/$target.file")") \
      >"$SWEEP_WORK/base.out" 2>"$SWEEP_WORK/base.err" </dev/null
  else
    env $(volume_settings "$vol") "$QERN_HOST" --signature SBAS --fail-alloc 1000000000 \
      <"$SWEEP_WORK/$target.in" >"$SWEEP_WORK/base.out" 2>"$SWEEP_WORK/base.err"
  fi
  rc=$?
  count=$(sed -n 's/.*not reached (\([0-9]*\) allocations counted).*/\1/p' "$SWEEP_WORK/base.err")
  if [ $rc -ne 0 ] || [ -z "$count" ]; then
    echo "FAIL: $name does not run without a failure (exit $rc): $(tail -c 400 "$SWEEP_WORK/base.err")"
    failed=1
    continue
  fi
  sed -E -e 's/[0-9A-Z]{8}[0-9A-HJ-NP-Z]{12}/<ID>/g' -e 's/SBAS/<SIG>/g' "$SWEEP_WORK/base.out" |
    sed -e "s|$vol|<VOL>|g" -e "s|${vol//\//:}|<VOL>|g" >"$SWEEP_WORK/$target.expected"
  grep '^| ' "$SWEEP_WORK/base.err" >"$SWEEP_WORK/$target.dialogs"
  src="$SWEEP_WORK/$target.in"
  [ -f "$src" ] || src=$(cat "$SWEEP_WORK/$target.file")
  grep -i "KRT1SetNoUserInterface.*true" "$src" >"$SWEEP_WORK/$target.silences"
  if [ -f "$SWEEP_WORK/$target.block" ]; then
    # The allocations of the block alone, before the calls after it.
    rm -rf "$vol" && vol=$(make_volume base)
    env $(volume_settings "$vol") "$QERN_HOST" --signature SBAS --fail-alloc 1000000000 \
      <"$SWEEP_WORK/$target.block" 2>&1 >/dev/null |
      sed -n 's/.*not reached (\([0-9]*\) allocations counted).*/\1/p' >"$SWEEP_WORK/$target.before"
  fi
  for mode in once persistent; do
    for n in $(seq 1 $((count + 1))); do
      index=$((index + 1))
      echo "$target $mode $n $index" >>"$list"
    done
  done
  echo "sweep: $name: $count allocations"
done
report=$(xargs -P "$jobs" -L 1 bash "$0" --job <"$list")
if [ -n "$report" ]; then
  echo "$report"
  failed=1
fi
echo "sweep: $index runs, $(grep -c '^FAIL' <<<"$report") failing"
exit $failed
