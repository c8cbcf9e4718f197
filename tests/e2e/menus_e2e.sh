#!/usr/bin/env bash
# End-to-end test of the MENU family's alerts through qern-host on the real
# module: the settings block that memory could not be found for, and the
# handling script named without a bar.
# Usage: menus_e2e.sh   Environment: QERN_HOST (the program).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'rm -rf "$work"' EXIT

expect_eq "$("$QERN_HOST" call MENU_Version)" "MENU plugin ver 8.0" "version"

# The parameter handle (made at its size), the result handle, then the
# settings block: without it every setting says so, and nothing is lost.
for op in MENU_ResetMenuItems MENU_DisableMouseWheel MENU_GetInterceptedMenuItemString \
    MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement; do
  out=$("$QERN_HOST" --fail-alloc 3 call "$op" "" 2>"$work/err")
  expect_eq "$out" "" "$op result without settings"
  expect_has "$(cat "$work/err")" "GetMyGlobalsHandleNotInPatch returned nil" "$op alert"
  expect_has "$(cat "$work/err")" "qern-host: live at exit: 0 handles" "$op leaves nothing"
done

out=$("$QERN_HOST" call MENU_SetMenuHandlingScript "Scripts Handle Click" 2>"$work/err")
expect_eq "$out" "" "no bar: result"
expect_has "$(cat "$work/err")" "Vertical bar expected in MENU_SetMenuHandlingScript parameter" "no bar: alert"

echo "ok: menus"
