#!/usr/bin/env bash
# End-to-end tests of qern-host: each case runs the real program on the real
# module, with a private bus of its own. Usage: host_e2e.sh CASE
# Environment: QERN_HOST (the program), QERN_E2E (this folder), QERN_NOENTRY
# (a module without the plug-in's entry).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Sends the do-script event for script $1 to the host (signature QHST).
send_doscript() {
  local bytes
  bytes=$(printf '%s' "$1" | od -v -An -tu1 | tr -s ' \n' ' ')
  busctl --address="$DBUS_SESSION_BUS_ADDRESS" call --expect-reply=no \
    org.vesko.qern.app.S51485354 /org/vesko/qern org.vesko.qern.AppleEvent Event \
    'uua(uuay)' 0x6D697363 0x646F7363 1 0x2D2D2D2D 0x54455854 ${#1} $bytes \
    || fail "busctl could not send the event"
}

no_private_bus_left() {
  [ -z "$(ls -d "$work"/qern-bus-* 2>/dev/null)" ] || fail "the private bus directory was left behind"
  ! pgrep -f -- "$work/qern-bus-" >/dev/null || fail "the private dbus-daemon is still running"
}

case_call() {
  out=$("$QERN_HOST" call KRT1SetNoUserInterface true; echo "rc=$?")
  expect_eq "$out" $'\nrc=0' "an empty result is an empty line"
  out=$("$QERN_HOST" version)
  expect_eq "$out" "QERN plugin ver 8.0" "version"
  out=$("$QERN_HOST" call NoSuchOperation x)
  expect_eq "$out" "Function name does not match a supported function." "unknown operation"
  # The same results on the strict services, by option and by setting.
  out=$("$QERN_HOST" --strict call KRT1GetNthLine "2|a"$'\r'"bé" 2>"$work/err")
  expect_eq "$out|$(cat "$work/err")" "bé|" "a call on the strict services"
  out=$(QERN_STRICT=1 "$QERN_HOST" version 2>"$work/err")
  expect_eq "$out|$(cat "$work/err")" "QERN plugin ver 8.0|" "the version on the strict services"
  no_private_bus_left
}

case_accents() {
  out=$("$QERN_HOST" call KRT1GetNthLine "1|Grüße aus Zürich")
  expect_eq "$out" "Grüße aus Zürich" "UTF-8 round trip"
  # Raw: the bytes the handler made, Mac OS Roman (ü 9F, ß A7), no newline.
  out=$("$QERN_HOST" call --raw KRT1GetNthLine "1|Grüße" | od -An -tx1 | tr -d ' \n')
  expect_eq "$out" "47729fa765" "raw Mac OS Roman bytes"
  out=$("$QERN_HOST" call KRT1Ascii2Char 142)
  expect_eq "$out" "é" "byte 142 is é"
  out=$("$QERN_HOST" call KRT1GetNthLine "1|a中b")
  expect_eq "$out" "a?b" "a character Mac OS Roman cannot hold"
  # Apple's table: 0xC6 is the increment sign, 0xF0 the Apple logo; the
  # older Greek delta and private-use logo are taken for the same bytes.
  out=$("$QERN_HOST" call --raw KRT1GetNthLine $'1|\u2206\uf8ff\u0394\ue01e' | od -An -tx1 | tr -d ' \n')
  expect_eq "$out" "c6f0c6f0" "increment and Apple logo in Mac OS Roman"
  out=$("$QERN_HOST" call KRT1GetNthLine $'1|\u2206\u0394\uf8ff')
  expect_eq "$out" $'\u2206\u2206\uf8ff' "increment and Apple logo back in UTF-8"
}

case_run() {
  out=$("$QERN_HOST" run "$QERN_E2E/solutions/basic.lua" alpha beta 2>"$work/err")
  rc=$?
  [ $rc -eq 0 ] || fail "basic.lua failed ($rc): $(cat "$work/err")"
  expect_eq "$out" "basic solution ok" "solution output"
  expect_has "$(cat "$work/err")" "dialog answered with button 1 (OK), answer set by the solution" "logged answer"
}

case_lua_error() {
  "$QERN_HOST" run "$QERN_E2E/solutions/broken.lua" >/dev/null 2>"$work/err"
  rc=$?
  expect_eq "$rc" "1" "a failing solution's exit status"
  expect_eq "$(wc -l <"$work/err" | tr -d ' ')" "1" "one line"
  expect_has "$(cat "$work/err")" "broken.lua:3:" "the line of the error"
  "$QERN_HOST" run "$work/missing.lua" 2>"$work/err"
  expect_eq "$?" "1" "a missing solution file"
  expect_has "$(cat "$work/err")" "cannot open" "missing file message"
  "$QERN_HOST" run "$QERN_E2E/solutions/multiline.lua" 2>"$work/err"
  expect_eq "$?" "1" "a message with line breaks"
  expect_eq "$(wc -l <"$work/err" | tr -d ' ')" "1" "one line for a message with line breaks"
  expect_has "$(cat "$work/err")" "first line second line  third line" "the whole message"
  no_private_bus_left
}

case_exit_status() {
  for how in plain:3 pcall:4 menu:5 false:1 true:0; do
    "$QERN_HOST" run "$QERN_E2E/solutions/exit.lua" "${how%%:*}" >"$work/out" 2>"$work/err"
    rc=$?
    expect_eq "$rc" "${how##*:}" "os.exit (${how%%:*})"
    expect_eq "$(cat "$work/out")" "before" "nothing runs after os.exit (${how%%:*})"
    expect_eq "$(cat "$work/err")" "" "os.exit is not an error (${how%%:*})"
    no_private_bus_left
  done
  # In a session: the lines after it are not read.
  out=$(printf 'KRT1GetNthLine|1|a\n:run %s plain\nKRT1GetNthLine|1|b\n' \
    "$QERN_E2E/solutions/exit.lua" | "$QERN_HOST")
  expect_eq "$?" "3" "os.exit in a session"
  expect_eq "$out" $'a\nbefore' "a session ends at os.exit"
  no_private_bus_left
  # In a script run by a do-script event from another process.
  start_bus
  "$QERN_HOST" run "$QERN_E2E/solutions/doscript_exit.lua" >"$work/out" 2>"$work/err" &
  host=$!
  for _ in $(seq 100); do grep -q ready "$work/out" && break; sleep 0.05; done
  grep -q ready "$work/out" || fail "the solution did not start: $(cat "$work/err")"
  send_doscript "Quit"
  wait $host
  expect_eq "$?" "6" "os.exit in a script run by a do-script event"
  expect_eq "$(cat "$work/err")" "" "no error for os.exit in a script"
}

case_stdout_full() {
  "$QERN_HOST" call KRT1GetNthLine "1|ok" >/dev/full 2>"$work/err"
  expect_eq "$?" "1" "a result that cannot be written"
  expect_has "$(cat "$work/err")" "cannot write the result to standard output" "message"
  "$QERN_HOST" version >/dev/full 2>"$work/err"
  expect_eq "$?" "1" "a version that cannot be written"
  expect_has "$(cat "$work/err")" "cannot write to standard output" "version message"
  no_private_bus_left
}

case_doscript() {
  start_bus
  "$QERN_HOST" run "$QERN_E2E/solutions/doscript.lua" >"$work/out" 2>"$work/err" &
  host=$!
  for _ in $(seq 100); do grep -q ready "$work/out" && break; sleep 0.05; done
  grep -q ready "$work/out" || fail "the solution did not start: $(cat "$work/err")"
  send_doscript "Boom"
  send_doscript "No Such Script"
  send_doscript "Hello"
  wait $host
  rc=$?
  expect_eq "$rc" "0" "the host goes on after a failing script"
  expect_has "$(cat "$work/out")" "ran Hello" "the named script ran"
  expect_has "$(cat "$work/err")" 'the script "Boom" failed: ' "a failing script is reported"
  expect_has "$(cat "$work/err")" "boom in a script" "with its message"
  expect_has "$(cat "$work/err")" 'there is no script named "No Such Script"' "an unknown name is logged"
}

case_stdin_closed() {
  out=$("$QERN_HOST" call KRT1GetNthLine "1|ok" <&-)
  expect_eq "$out" "ok" "stdin closed"
  out=$(printf 'KRT1GetNthLine|2|a\rb\nKRT1GetNthLine 1|c d\n:version\n' | "$QERN_HOST")
  expect_eq "$out" $'b\nc d\nQERN plugin ver 8.0' "a session read from a pipe"
  no_private_bus_left
}

case_fail_alloc() {
  found=""
  for n in $(seq 1 40); do
    err=$("$QERN_HOST" --fail-alloc "$n" call KRT1SuppressExtendedAscii "abcé" 2>&1 >/dev/null)
    if grep -q "Not enough memory to complete this operation." <<<"$err"; then found=$n; break; fi
  done
  [ -n "$found" ] || fail "no allocation failure gave the memory alert"
  expect_has "$err" "An error occurred in the plug-in function QERN_External." "the alert names the function"
  expect_has "$err" "qern-host: fail-alloc $found reached" "the failure is reported as reached"
  expect_has "$err" "qern-host: live at exit: 0 handles, 0 pointers, 0 texts" "nothing left live"
  err=$("$QERN_HOST" --fail-alloc 100000 call KRT1SuppressExtendedAscii "abcé" 2>&1 >/dev/null)
  expect_has "$err" "qern-host: fail-alloc 100000 not reached" "a count past the last allocation"
  ! grep -q "Not enough memory" <<<"$err" || fail "no alert when nothing failed"
  # From the first on, every allocation fails: the alert, and still nothing left.
  out=$("$QERN_HOST" --fail-alloc-persistent 1 call KRT1GetNthLine "1|abc" 2>"$work/err")
  expect_eq "$?|$out" "0|" "an empty result when every allocation fails"
  err=$(cat "$work/err")
  expect_has "$err" "Not enough memory to complete this operation." "persistent failure alert"
  expect_has "$err" "qern-host: fail-alloc 1 reached" "persistent failure reached"
  expect_has "$err" "qern-host: live at exit: 0 handles, 0 pointers, 0 texts" "nothing left after persistent failures"
}

case_progress() {
  "$QERN_HOST" run "$QERN_E2E/solutions/progress.lua" 2>"$work/err" >/dev/null
  expect_eq "$?" "0" "progress solution"
  err=$(cat "$work/err")
  expect_has "$err" "progress (Contacts): Collecting 10 found IDs  [###---------------------------] 10%" "first update"
  expect_has "$err" "[###########################---] 90%" "last bar"
  expect_has "$err" "progress (Contacts): Processing found IDs" "complete"
  expect_eq "$(grep -c '^progress' <<<"$err")" "10" "one line per whole percentage shown"
}

case_bad_bundle() {
  "$QERN_HOST" --plugin "$work/nowhere.fmplugin" version 2>"$work/err"
  expect_eq "$?" "1" "missing bundle"
  expect_eq "$(wc -l <"$work/err" | tr -d ' ')" "1" "one line for a missing bundle"
  mkdir -p "$work/Broken.fmplugin"
  echo "not a module" >"$work/Broken.fmplugin/Broken.so"
  "$QERN_HOST" --plugin "$work/Broken.fmplugin" version 2>"$work/err"
  expect_eq "$?" "1" "broken module"
  expect_has "$(cat "$work/err")" "cannot load the plug-in module" "broken module message"
  mkdir -p "$work/Empty.fmplugin"
  "$QERN_HOST" --plugin "$work/Empty.fmplugin" version 2>"$work/err"
  expect_eq "$?" "1" "bundle without module"
  expect_has "$(cat "$work/err")" "holds no module Empty.so" "bundle without module message"
  QERN_PLUGIN=$QERN_NOENTRY "$QERN_HOST" version 2>"$work/err"
  expect_eq "$?" "1" "module without entry"
  expect_has "$(cat "$work/err")" "has no entry FMExternCallProc" "module without entry message"
}

case_bad_command_line() {
  "$QERN_HOST" --frobnicate 2>"$work/err"
  expect_eq "$?" "2" "unknown option"
  expect_has "$(cat "$work/err")" "unknown option --frobnicate" "unknown option message"
  expect_has "$(cat "$work/err")" "usage: qern-host" "usage line"
  "$QERN_HOST" fly 2>"$work/err"
  expect_eq "$?" "2" "unknown command"
  "$QERN_HOST" --fail-alloc zero call X 2>"$work/err"
  expect_eq "$?" "2" "bad number"
  "$QERN_HOST" --interface-version 49 version 2>"$work/err"
  expect_eq "$?" "1" "refused interface version"
  expect_has "$(cat "$work/err")" "refused to start with interface version 49" "refusal message"
  out=$("$QERN_HOST" --help)
  expect_has "$out" "--fail-alloc N" "help documents the options"
}

# Options go anywhere before "--"; what follows "--" is never an option; a
# negative number is a parameter. Each row: the arguments, then the expected
# "status|standard output|a piece of standard error".
case_option_places() {
  local rows=(
    "call --app-folder $work KRT1GetNthLine 1|ok	0|ok|"
    "call KRT1GetNthLine 1|ok --strict	0|ok|"
    "call --strict KRT1Ascii2Char 65	0|A|"
    "--raw call KRT1GetNthLine 1|ok	0|ok|"
    "call -- KRT1GetNthLine 1|--strict	0|--strict|"
    "call KRT1GetNthLine 1|-5	0|-5|"
    "call KRT1GetNthLine -5	0||"
    "--interface-version -5 version	1||refused to start with interface version -5"
    "call --frob KRT1TabChar	2||unknown option --frob"
    "version --raw	2||--raw goes with call"
    "names --print-bus	2||--print-bus goes with run or a session"
    "call KRT1GetNthLine 1|a 1|b	2||call takes a name and one parameter"
    "cal KRT1TabChar	2||unknown command cal (did you mean call?)"
    "vresion	2||(did you mean version?)"
    "names zzzqqq	1||no operation name holds \"zzzqqq\""
    "explain	2||explain needs an error code"
    "run $work/args.lua --geojson f -5 --strict	0|--geojson f -5 --strict|"
    "--strict run $work/args.lua x	0|x|"
    "run --strict $work/args.lua --no-map	0|--no-map|"
    "run -- $work/args.lua --x	0|--x|"
    "--plugin-x run $work/args.lua	2||unknown option --plugin-x"
  )
  # The words after a solution's file are the solution's own.
  printf 'print(table.concat(arg, " "))\n' >"$work/args.lua"
  local row args expected out rc
  for row in "${rows[@]}"; do
    IFS=$'\t' read -r args expected <<<"$row"
    read -ra words <<<"$args"
    out=$("$QERN_HOST" "${words[@]}" 2>"$work/err")
    rc=$?
    expect_eq "$rc|$out|" "${expected%|*}|" "qern-host $args"
    expect_has "$(cat "$work/err")" "${expected##*|}" "qern-host $args: standard error"
  done
}

# explain answers from docs/errors.md; every error text and code the plug-in's
# sources hold is there.
case_explain() {
  local rows=(
    "-222	parameter without the \"|\""
    "Error: -222	parameter without the \"|\""
    "4321	neither running nor launchable"
    "ERROR 7 TRUE	amount released"
    "ERROR 16	release duration"
    "Error: hopendf failed.	could not be opened"
    "Error 5: Unable to delete file: HD:a	Deleting the file failed"
    "Error writing to file: HD:x	write to the file"
    "AskUserToLaunch	could not be launched"
  )
  local row what expected
  for row in "${rows[@]}"; do
    IFS=$'\t' read -r what expected <<<"$row"
    out=$("$QERN_HOST" explain "$what" 2>&1)
    expect_eq "$?" "0" "explain $what"
    expect_has "$out" "$expected" "explain $what"
    expect_has "$out" "What to do:" "explain $what: what to do"
  done
  # An alert with an error code is followed by what the code means.
  "$QERN_HOST" call KRT1SetGlobal novalue >/dev/null 2>"$work/err"
  expect_has "$(cat "$work/err")" 'qern-host: Error: -222: A parameter without the "|" between a name and its value. (qern-host explain -222)' \
    "the meaning under the alert"
  "$QERN_HOST" call KRT1ShowMessage "Error: 12345 is only text" >/dev/null 2>"$work/err"
  expect_eq "$(grep -c 'qern-host explain' "$work/err")" "0" "no meaning for a code the plug-in does not have"
  out=$("$QERN_HOST" explain 99 2>"$work/err")
  expect_eq "$?|$out" "1|" "explain of a code the plug-in never returns"
  expect_has "$(cat "$work/err")" "errors.md lists them" "the way to the list"
  # The texts the sources hold, up to a format or a path that follows them
  # ("Error Dialogs" is the name of a global, not an error).
  local src=$QERN_E2E/../../src missing=""
  while IFS= read -r text; do
    text=${text%%%*}
    text=${text% }
    "$QERN_HOST" explain "$text" >/dev/null 2>&1 || missing+="[$text] "
  done < <(grep -rhoE '"(Error[^"]*|Not enough memory[^"]*)"' "$src" | tr -d '"' | grep -vx 'Error Dialogs' | sort -u)
  expect_eq "$missing" "" "error texts of the sources that docs/errors.md lacks"
  while IFS= read -r code; do
    "$QERN_HOST" explain -- "$code" >/dev/null 2>&1 || missing+="[$code] "
  done < <(grep -rhoE 'k[A-Za-z]+Err = -?[0-9]+' "$src" | grep -oE -- '-?[0-9]+$' | sort -u)
  expect_eq "$missing" "" "codes of the sources that docs/errors.md lacks"
  # Every row of the document is found by its own code or text.
  while IFS= read -r key; do
    out=$("$QERN_HOST" explain -- "${key//\\|/|}" 2>/dev/null | head -1)
    [ "$out" == "${key//\\|/|}" ] || missing+="[$key] "
  done < <(grep -E '^\| ' "$QERN_E2E/../../docs/errors.md" | grep -vE '^\| (Code|Text) \|' |
           sed -E 's/^\| ((\\\||[^|])*[^ ]) +\|.*/\1/')
  expect_eq "$missing" "" "rows of docs/errors.md that explain does not find"
}

# A solution that calls a name the plug-in lacks gets its answer as data, and
# standard error one line for each such name, with the nearest names.
case_unknown_in_run() {
  cat >"$work/typo.lua" <<'LUA'
for _ = 1, 3 do print(QERN_External("KRT1GetNthLin", "1|a")) end
print(QERN_External("Zork", ""))
print(QERN_External("KRT1GetNthLine", "1|ok"))
LUA
  out=$("$QERN_HOST" run "$work/typo.lua" 2>"$work/err")
  expect_eq "$?" "0" "a typo does not fail the run"
  expect_eq "$(grep -c 'Function name does not match' <<<"$out")|$(tail -1 <<<"$out")" "4|ok" "the answers as data"
  expect_eq "$(grep -c 'KRT1GetNthLin"' "$work/err")" "1" "one line for the name called three times"
  expect_has "$(cat "$work/err")" 'no operation "KRT1GetNthLin"; did you mean KRT1GetNthLine' "the nearest name"
  expect_has "$(cat "$work/err")" 'no operation "Zork"' "a name with no near one"
  expect_eq "$(wc -l <"$work/err" | tr -d ' ')" "2" "nothing more"
}

# --warn-dropped: a parameter the plug-in does not keep for the solution is
# noted once for each sender, type and keyword. Each row: what the peer sends,
# what the solution reads (type|TEXT|LST2|"LAT "), the note or "-" for none.
case_warn_dropped() {
  start_bus
  local peer
  peer=$(dirname "$QERN_HOST")/qern-peer
  local rows=(
    "MSSG=INFO TEXT=hello LAT=12.5 DOC=d LST2=x	INFO||x|	KRT1 sent INFO with TEXT, \"LAT \", \"DOC \": the plug-in drops them (INFO keeps MSSG, SIGN, PSIG, XTRA, LST2; see messages.md)"
    "MSSG=INFO TEXT=again LST2=y	INFO||y|	-"
    "MSSG=CPT! LAT=12.5 LONG=7 TEXT=t	CPT!|||12.5	KRT1 sent CPT! with TEXT: the plug-in drops them"
    "MSSG=ABCD TEXT=kept LAT=1 ZZZZ=z	ABCD|kept||1	KRT1 sent ABCD with ZZZZ"
  )
  {
    echo 'local peer = arg[1]'
    echo 'local function call(n, p) return QERN_External(n, p or "") end'
    echo 'call("KRT1SetNoUserInterface", "true")'
    echo 'call("KRT1SetHandledMessages", "INFO|CPT!|ABCD")'
    echo 'call("KRT1SetMessageHandlingScriptTo", "Peers")'
    echo 'local got = {}'
    echo 'host.script("Peers", function()'
    echo '  local m = call("KRT1GetNextMessage")'
    echo '  while m ~= "" do'
    echo '    got[#got + 1] = table.concat({m, call("KRT1GetParameter", "TEXT"), call("KRT1GetParameter", "LST2"), call("KRT1GetParameter", "LAT ")}, "|")'
    echo '    call("KRT1ClearIncomingMessage"); m = call("KRT1GetNextMessage")'
    echo '  end'
    echo '  call("KRT1ClearIncomingMessage")'
    echo 'end)'
    echo 'call("KRT1InitIAC")'
    local row sent
    for row in "${rows[@]}"; do
      IFS=$'\t' read -r sent _ _ <<<"$row"
      echo "assert(os.execute(peer .. \" send --to QHST --from KRT1 $sent\"))"
      echo 'local n = #got'
      echo 'for _ = 1, 200 do if #got > n then break end host.wait(0.05) end'
    done
    echo 'for _, g in ipairs(got) do print(g) end'
  } >"$work/dropped.lua"
  out=$("$QERN_HOST" --warn-dropped run "$work/dropped.lua" "$peer" 2>"$work/err")
  expect_eq "$?" "0" "the run: $(cat "$work/err")"
  local i=0 got note notes=0
  for row in "${rows[@]}"; do
    i=$((i + 1))
    IFS=$'\t' read -r sent got note <<<"$row"
    expect_eq "$(sed -n "${i}p" <<<"$out")" "$got" "what the solution reads of $sent"
    if [ "$note" != "-" ]; then
      expect_has "$(cat "$work/err")" "qern-host: $note" "the note about $sent"
      notes=$((notes + 1))
    fi
  done
  expect_eq "$(grep -c 'drops them' "$work/err")" "$notes" "one note for each new keyword"
  # Without the option, nothing is said.
  out=$("$QERN_HOST" run "$work/dropped.lua" "$peer" 2>"$work/err")
  expect_eq "$?|$(grep -c 'drops them' "$work/err")" "0|0" "no notes without --warn-dropped"
}

# The two-terminal recipe of docs/messages.md: a solution on a private bus it
# prints, a peer started by hand on that address, messages both ways; a
# second host joins the same bus with --bus.
case_two_terminals() {
  local peer
  peer=$(dirname "$QERN_HOST")/qern-peer
  mkfifo "$work/host.out"
  "$QERN_HOST" --print-bus run "$QERN_E2E/../../examples/messages.lua" 60 <"/dev/null" >"$work/host.out" 2>"$work/err" &
  host=$!
  exec {fromhost}<"$work/host.out"
  local address ready
  read -r -t 10 address <&$fromhost || fail "no address printed: $(cat "$work/err")"
  expect_has "$address" "unix:path=$work/qern-bus-" "the private bus's address, first"
  read -r -t 10 ready <&$fromhost
  expect_has "$ready" "ready:" "then the solution's own output"
  DBUS_SESSION_BUS_ADDRESS=$address "$peer" --signature KRT1 --log "$work/krt1.log" </dev/null >/dev/null 2>"$work/peer.err" &
  pids=($!)
  for _ in $(seq 200); do grep -q "is running" "$work/peer.err" && break; sleep 0.05; done
  out=$("$QERN_HOST" --bus "$address" --signature QHS2 call KRT1IsAppRunning KRT1 2>&1)
  expect_eq "$out" "TRUE" "a second host on the same bus with --bus"
  DBUS_SESSION_BUS_ADDRESS=$address "$peer" send --to QHST --from KRT1 'MSSG=CPT!' 'LAT=46.95' LONG=7.45 ||
    fail "the peer could not send"
  DBUS_SESSION_BUS_ADDRESS=$address "$peer" send --to QHST --from KRT1 MSSG=NOTE TEXT=bye
  local lines=() line
  while read -r -t 10 line <&$fromhost; do lines+=("$line"); done
  wait $host
  expect_eq "$?" "0" "the solution ends on bye"
  expect_eq "${lines[*]}" "KRT1 clicked at 46.95 7.45 KRT1 says bye" "what the solution printed"
  for _ in $(seq 100); do [ "$(grep -c '"SHOW"' "$work/krt1.log" 2>/dev/null)" -ge 2 ] && break; sleep 0.05; done
  expect_eq "$(grep -c '"SHOW"' "$work/krt1.log")" "2" "an answer for each message"
  kill "${pids[@]}" 2>/dev/null
  wait "${pids[@]}" 2>/dev/null
  no_private_bus_left
}

# A call that waits long (the delete of a busy item is tried again for 15 s;
# a folder that is not empty is busy) counts its seconds on a terminal, on a
# line cleared when it ends; through a pipe it says nothing.
case_long_wait() {
  mkdir -p "$work/disk/full" && touch "$work/disk/full/a"
  QERN_VOLUMES="Work=$work/disk" "$QERN_HOST" call KRT1DeleteFile "Work:full" >"$work/piped.out" 2>"$work/piped.err" &
  local piped=$!
  QERN_VOLUMES="Work=$work/disk" python3 "$QERN_E2E/pty_run.py" "" "$QERN_HOST" call KRT1DeleteFile "Work:full" >"$work/tty"
  expect_eq "$?" "0" "the call on a terminal"
  expect_has "$(cat "$work/tty")" $'\r\e[Kqern-host: KRT1DeleteFile waits: 2 s' "the count starts at the third second"
  expect_has "$(cat "$work/tty")" $'qern-host: KRT1DeleteFile waits: 15 s\r\e[KError -47: Unable to delete file: Work:full' \
    "it ends cleared, before the result"
  wait $piped
  expect_eq "$(cat "$work/piped.out")|$(cat "$work/piped.err")" "Error -47: Unable to delete file: Work:full|" \
    "through a pipe: the result alone"
}

# Background output while a line is half typed at the prompt: a note (a
# do-script event for a script nobody defined), and a script whose dialog is
# answered at the terminal and which prints. The prompt and the line go away
# for them and come back after; the line goes on.
case_note_at_prompt() {
  start_bus
  local event="busctl --address='$DBUS_SESSION_BUS_ADDRESS' call --expect-reply=no org.vesko.qern.app.S51485354 /org/vesko/qern org.vesko.qern.AppleEvent Event 'uua(uuay)' 0x6D697363 0x646F7363 1 0x2D2D2D2D 0x54455854"
  echo 'host.script("Ask", function() print("answered " .. QERN_External("KRT1ShowMessage", "Hello")) end)' >"$work/ask.lua"
  TERM=xterm python3 "$QERN_E2E/pty_steps.py" "=qern> " ">:run $work/ask.lua\r" "=qern> " ">KRT1GetNth" "=KRT1GetNth" \
    "!$event 6 78 111 98 111 100 121" "=Nobody" "=qern> KRT1GetNth" \
    "!$event 3 65 115 107" "=Press a button" ">\r" "=answered 1" "=qern> KRT1GetNth" \
    ">Line 1|ok\r" "=ok" ">:quit\r" -- "$QERN_HOST" >"$work/tty"
  expect_eq "$?" "0" "the session: $(cat -v "$work/tty")"
  local tty
  tty=$(sed 's/\x1b\[?2004[hl]//g' "$work/tty")
  ! grep -q "KRT1GetNthqern-host\|KRT1GetNth+---\|KRT1GetNthanswered" <<<"$tty" || fail "written after the line: $tty"
  local before=${tty%%qern-host: there is no script named*}
  expect_has "${before##*KRT1GetNth}" $'\r\e[K' "the line cleared before the note"
  expect_has "$(tr -d '\r' <<<"$tty")" $'answered 1\nqern> KRT1GetNth' "the script's output, then the prompt and the line"
  expect_has "$(tr -d '\r' <<<"$tty")" $'\nok\n' "the line goes on"
}

# Session lines through a pipe. Each row: the lines, then what standard
# output holds (line ends as spaces) and a piece of standard error ("" none).
case_session_lines() {
  local rows=(
    "# a comment\nKRT1GetNthLine 1|ok	ok	"
    "   # an indented comment\nKRT1GetNthLine 1|#not a comment	#not a comment	"
    ":windows	(no windows)	"
    ":names zzzqqq\nKRT1GetNthLine 1|after	after	no operation name holds \"zzzqqq\""
    ":frob	\	unknown session command :frob"
  )
  local row lines want err
  for row in "${rows[@]}"; do
    IFS=$'\t' read -r lines want err <<<"$row"
    out=$(printf "$lines\n" | "$QERN_HOST" 2>"$work/err" | tr '\n' ' ')
    expect_eq "${out% }" "${want%\\}" "session: $lines"
    if [ -n "$err" ]; then
      expect_has "$(cat "$work/err")" "$err" "session: $lines: standard error"
    else
      expect_eq "$(cat "$work/err")" "" "session: $lines: nothing on standard error"
    fi
  done
}

case_bus_unreachable() {
  # A run waits for events: without its bus it cannot start.
  echo 'print("ran")' >"$work/tiny.lua"
  out=$(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here" "$QERN_HOST" run "$work/tiny.lua" 2>"$work/err")
  expect_eq "$?|$out" "1|" "unreachable bus"
  expect_eq "$(wc -l <"$work/err" | tr -d ' ')" "1" "one line"
  expect_has "$(cat "$work/err")" "cannot use the session bus" "unreachable bus message"
  # The version and a call that sends nothing never ask for the bus.
  out=$(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here" "$QERN_HOST" version 2>"$work/err")
  expect_eq "$?|$out|$(cat "$work/err")" "0|QERN plugin ver 8.0|" "version without a bus"
  out=$(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here" "$QERN_HOST" call KRT1GetNthLine "1|ok" 2>"$work/err")
  expect_eq "$?|$out|$(cat "$work/err")" "0|ok|" "a call that sends nothing"
  # Without a session bus, they start no private one, unless the call needs it.
  "$QERN_HOST" version >/dev/null
  [ -z "$(ls -d "$work"/qern-bus-* 2>/dev/null)" ] || fail "version started a private bus"
  # A call that asks after an application connects then: beside a bus it
  # cannot reach it goes on with a bus of its own, and says so once.
  out=$(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here" "$QERN_HOST" call KRT1IsAppRunning KRT1 2>"$work/err")
  expect_eq "$?|$out" "0|FALSE" "a call that asks after an application, beside an unreachable bus"
  expect_eq "$(wc -l <"$work/err" | tr -d ' ')" "1" "one line of note"
  expect_has "$(cat "$work/err")" "this call uses a private bus of its own" "the note"
  out=$("$QERN_HOST" call KRT1IsAppRunning KRT1 2>"$work/err")
  expect_eq "$?|$out|$(cat "$work/err")" "0|FALSE|" "a private bus started for the call"
  no_private_bus_left
}

case_signature_taken() {
  start_bus
  "$QERN_HOST" run "$QERN_E2E/solutions/doscript.lua" >"$work/out" 2>&1 &
  host=$!
  for _ in $(seq 100); do grep -q ready "$work/out" && break; sleep 0.05; done
  echo 'print(QERN_Version())' >"$work/version.lua"
  "$QERN_HOST" run "$work/version.lua" 2>"$work/err"
  rc=$?
  out=$("$QERN_HOST" version 2>"$work/note")
  rc_version=$?
  send_doscript "Hello"
  wait $host
  expect_eq "$rc" "1" "a second host with the same signature"
  expect_has "$(cat "$work/err")" "another application owns the name org.vesko.qern.app.S51485354" "message"
  expect_has "$(cat "$work/err")" "--signature" "the way out"
  expect_eq "$rc_version" "0" "a one-shot version goes on"
  expect_eq "$out" "QERN plugin ver 8.0" "with its result"
  out=$("$QERN_HOST" --signature QHS2 run "$work/version.lua")
  expect_eq "$out" "QERN plugin ver 8.0" "another signature works beside it"
}

# Starts qern-host on solution $1 (arguments after it) in the background as
# $host, and waits until it prints "ready".
start_solution() {
  # The output of an earlier run must not pass for this one's "ready": the
  # background job truncates the file only once it has started.
  rm -f "$work/out" "$work/err"
  "$QERN_HOST" run "$QERN_E2E/solutions/$1" "${@:2}" >"$work/out" 2>"$work/err" &
  host=$!
  for _ in $(seq 400); do grep -q ready "$work/out" && break; sleep 0.05; done
  grep -q ready "$work/out" || fail "the solution did not start: $(cat "$work/err")"
}

# Waits up to 30 s for process $1 to end; its exit status in $rc.
wait_ended() {
  for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then kill -9 "$1"; wait "$1"; fail "$2: the host did not stop"; fi
  wait "$1"
  rc=$?
}

case_last_script() {
  # The end of a run waits for the events already on their way, not longer.
  start=$(date +%s%N)
  out=$("$QERN_HOST" run "$QERN_E2E/solutions/last_script.lua" 2>"$work/err")
  rc=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  expect_eq "$rc|$out" $'0|ended\nran Last' "the script asked for last runs ($(cat "$work/err"))"
  [ "$ms" -lt 5000 ] || fail "the run took $ms ms to end"
}

case_signal() {
  # One signal stops a solution that catches errors, for good; a second one
  # during the shutdown ends it just as cleanly.
  for how in busy:TERM wait:TERM busy:INT busy:TERM+TERM wait:INT+INT; do
    mode=${how%%:*} signals=${how##*:}
    start_solution stubborn.lua "$mode"
    for sig in ${signals//+/ }; do kill -"$sig" "$host"; done
    wait_ended "$host" "$how"
    expect_eq "$rc" "1" "a stopped solution's exit status ($how)"
    expect_has "$(cat "$work/err")" "interrupted" "the stop is reported ($how)"
    no_private_bus_left
  done
}

case_long_names() {
  # A name of 20,000 characters is shown cut to 200 and marked.
  start_bus
  start_solution doscript.lua
  send_doscript "$(printf 'N%.0s' $(seq 20000))"
  # A name with terminal escape sequences is shown escaped, never raw.
  send_doscript $'a\e[2J\e]0;owned\ab\rc'
  send_doscript "Hello"
  wait $host
  line=$(grep "there is no script named \"N" "$work/err")
  expect_eq "$line" "qern-host: there is no script named \"$(printf 'N%.0s' $(seq 200))...\"" \
    "the logged name"
  line=$(grep "there is no script named \"a" "$work/err")
  expect_eq "$line" 'qern-host: there is no script named "a\x1B[2J\x1B]0;owned\x07b\rc"' \
    "a name with control characters"
  ! grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$work/err" || fail "a control character reached standard error"
  out=$(printf ':%s\n' "$(printf 'x%.0s' $(seq 5000))" | "$QERN_HOST" 2>&1)
  expect_eq "$out" "qern-host: unknown session command :$(printf 'x%.0s' $(seq 200))... (:help lists them)" \
    "an unknown session command is cut too"
}

case_long_line() {
  # A session line of 30 MB read from a pipe: the call is refused, the next
  # line runs.
  { printf 'KRT1TabChar|'; head -c 30000000 /dev/zero | tr '\0' x; printf '\n:version\n'; } |
    "$QERN_HOST" >"$work/out" 2>"$work/err"
  expect_eq "$?" "0" "a session with a long line"
  expect_eq "$(cat "$work/out")" $'\nQERN plugin ver 8.0' "refused, then the next line"
  expect_has "$(cat "$work/err")" "The parameter is longer than 6,399,999 characters" "the alert"
}

case_solution() {
  # A solution file handed over by another part of the project.
  [ -f "$2" ] || fail "no solution file $2"
  "$QERN_HOST" run "$2" >"$work/out" 2>"$work/err"
  rc=$?
  [ $rc -eq 0 ] || fail "$2 failed ($rc): $(tail -5 "$work/err")"
}

"case_$1" "$@" && echo "ok: $1"
