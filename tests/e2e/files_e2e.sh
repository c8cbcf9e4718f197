#!/usr/bin/env bash
# End-to-end test of the host's places and volumes and of the file functions
# through qern-host on the real module, on a volume "Disk" in a work folder.
# Usage: files_e2e.sh   Environment: QERN_HOST (the program).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
unset QERN_APP_FOLDER QERN_APPLICATIONS QERN_STARTUP_VOLUME
export QERN_VOLUMES="Disk=$work/disk"
mkdir -p "$work/disk/Apps/Host" "$work/disk/Set B/Data"
host() { "$QERN_HOST" --app-folder "$work/disk/Apps/Host" "$@"; }

# Relative paths start in the application folder, from the flag or the setting.
expect_eq "$(host call KRT1ResolveRelativePath ':Data:x.txt')" "Disk:Apps:Host:Data:x.txt" "flag"
expect_eq "$(QERN_APP_FOLDER="$work/disk/Set B" "$QERN_HOST" call KRT1ResolveRelativePath '::x')" \
    "Disk:x" "setting"
expect_eq "$(QERN_STARTUP_VOLUME=Boot "$QERN_HOST" --app-folder /tmp call KRT1ResolveRelativePath ':x')" \
    "Boot:tmp:x" "startup volume"

# A base directory chosen by its reference file, from the list beside the application.
printf 'Disk:Set A:\r\nDisk:Set B\r\n' >"$work/disk/Apps/Host/BaseDirectoryList.txt"
touch "$work/disk/Set B/ref.txt"
expect_eq "$(host call KRT1ResolveRelativePath ':Data:x.txt|:ref.txt')" "Disk:Set B:Data:x.txt" "base directory"
out=$(host call KRT1ResolveRelativePath ':x|:nowhere.txt' 2>"$work/err")
expect_eq "$out" "Error: DetermineBaseDirectoryFromTheReferenceFile returned an error" "no base directory"
# (the alert is word-wrapped in a box: its words are joined again)
expect_has "$(tr -s ' |\n' ' ' <"$work/err")" 'base directory could not be found containing the reference file ":nowhere.txt"' "its alert"

# A folder that is not there is refused before anything starts.
host_status() { "$@" >/dev/null 2>"$work/err"; echo $?; }
expect_eq "$(host_status "$QERN_HOST" --app-folder "$work/none" version)" 2 "missing application folder"
expect_has "$(cat "$work/err")" "is not a folder" "its reason"
expect_eq "$(host_status "$QERN_HOST" --fail-io x version)" 2 "--fail-io without a number"

# The file dialogs through a solution; without an answer and a terminal, cancelled and logged.
mkdir -p "$work/disk/Reports" && touch "$work/disk/Reports/in.txt"
out=$(host run "$QERN_E2E/files_dialogs.lua" "$work/disk" </dev/null 2>"$work/err") ||
    fail "dialogs solution: $out $(cat "$work/err")"
expect_has "$out" "ok  listing" "dialogs solution ran to its end"
expect_has "$(cat "$work/err")" 'file dialog "Save As" cancelled by the solution' "cancel logged"
expect_has "$(cat "$work/err")" 'file dialog "Choose a File" cancelled, no one to ask' "no answer logged"
expect_eq "$(host call KRT1AskUserForFileNameToRead </dev/null 2>/dev/null)" "" "cancelled without a terminal"

# A rewrite whose steps fail in turn (--fail-io N) leaves the file whole.
printf 'FDBD2005 and more than nineteen bytes' >"$work/disk/keep.BRN"
for n in $(seq 1 15); do
    host --fail-io $n call KRT1ChangeBrindleSubmitIDsInFile '2010|Disk:keep.BRN' >/dev/null 2>"$work/err"
    if grep -q "the failure was reached" "$work/err"; then
        expect_eq "$(cat "$work/disk/keep.BRN")" "FDBD2005 and more than nineteen bytes" "--fail-io $n"
        expect_eq "$(ls -A "$work/disk" | grep -c '^\.qern-')" 0 "no temporary file after --fail-io $n"
    else
        expect_has "$(cat "$work/err")" "the failure was not reached" "--fail-io $n report"
        expect_eq "$(cat "$work/disk/keep.BRN")" "FDBD2010 and more than nineteen bytes" "done at --fail-io $n"
        break
    fi
done
expect_eq "$(cat "$work/disk/keep.BRN")" "FDBD2010 and more than nineteen bytes" "the rewrite done in the end"

echo "ok: files"
