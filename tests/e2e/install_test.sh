#!/usr/bin/env bash
# The install: `cmake --install` into a temporary prefix, then the programs run
# from the prefix alone, with the build tree hidden (a private mount over it).
# Usage: install_test.sh   Environment: QERN_BUILD (the build tree), CMAKE_COMMAND,
# QERN_PEER_BUILT (1 when the build has qern-peer).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$CMAKE_COMMAND" --install "$QERN_BUILD" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || fail "cmake --install failed: $(tail -5 "$work/install.log")"

for f in bin/qern-host lib/qern/QERN.fmplugin/QERN.so lib/qern/QERN.fmplugin/Resources/Operations.txt \
         lib/qern/QERN.fmplugin/Resources/Localizable.strings share/doc/qern/README.md \
         share/doc/qern/host.md share/doc/qern/operations.md; do
  [ -e "$prefix/$f" ] || fail "the install has no $f"
done
programs=(qern-host)
[ "${QERN_PEER_BUILT:-0}" = "1" ] && programs+=(qern-peer)
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "the install has no bin/$p"
  if [ -f "$QERN_BUILD/man/$p.1" ]; then
    head -5 "$prefix/share/man/man1/$p.1" 2>/dev/null | grep -q '^\.TH' || fail "no man page for $p"
  fi
done
toolbox=$(ls "$prefix"/lib/qern/libqerntoolbox.so.* 2>/dev/null | head -1)
[ -n "$toolbox" ] || fail "the install has no versioned toolbox"
soname=$(readelf -d "$toolbox" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
expect_has "$soname" "libqerntoolbox.so." "the toolbox's versioned name"
[ -e "$prefix/lib/qern/$soname" ] || fail "no $soname in lib/qern"
for f in "$prefix"/bin/* "$prefix/lib/qern/QERN.fmplugin/QERN.so"; do
  ! readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$QERN_BUILD" || fail "$f names the build tree"
done

# Everything below runs from the prefix only.
cat >"$work/from-prefix.sh" <<'SH'
set -u
prefix=$1
for f in "$prefix"/bin/* "$prefix/lib/qern/QERN.fmplugin/QERN.so"; do
  if ldd "$f" | grep -q "not found"; then echo "unresolved libraries of $f"; ldd "$f"; exit 1; fi
done
out=$("$prefix/bin/qern-host" version) || { echo "version failed"; exit 1; }
[ "$out" = "QERN plugin ver 8.0" ] || { echo "version gave [$out]"; exit 1; }
out=$("$prefix/bin/qern-host" call KRT1GetNthLine "2|one${2}two") || { echo "call failed"; exit 1; }
[ "$out" = "two" ] || { echo "call gave [$out]"; exit 1; }
n=$("$prefix/bin/qern-host" names VSKO | wc -l)
[ "$n" -gt 20 ] || { echo "names gave $n names"; exit 1; }
echo "from the prefix: ok"
SH
if unshare --mount --propagation private true 2>/dev/null; then hide="unshare --mount --propagation private"
elif unshare --user --map-root-user --mount true 2>/dev/null; then hide="unshare --user --map-root-user --mount"
else hide=""; fi
if [ -n "$hide" ]; then
  out=$($hide bash -c 'mount -t tmpfs none "$1" && [ -z "$(ls -A "$1")" ] && bash "$2" "$3" "$4"' \
    _ "$QERN_BUILD" "$work/from-prefix.sh" "$prefix" $'\r' 2>&1)
else
  # No way to hide the tree here: the loader must still find nothing in it.
  out=$(LD_DEBUG=files bash "$work/from-prefix.sh" "$prefix" $'\r' 2>"$work/loader")
  ! grep -qF "$QERN_BUILD" "$work/loader" || fail "a file of the build tree was loaded"
fi
expect_has "$out" "from the prefix: ok" "running from the prefix"
[ -n "$(ls -A "$QERN_BUILD")" ] || fail "the build tree looks empty after the test"
echo "ok: install"
