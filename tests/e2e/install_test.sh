#!/usr/bin/env bash
# The install: `cmake --install` into a temporary prefix, moved elsewhere, then
# the programs run from the prefix alone, with the build tree hidden (a
# private mount over it); every document an installed document names is there,
# and the bash completion completes.
# Usage: install_test.sh   Environment: QERN_BUILD (the build tree), CMAKE_COMMAND,
# QERN_PEER_BUILT (1 when the build has qern-peer).
set -uo pipefail

source "$(dirname "$0")/checks.sh"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$CMAKE_COMMAND" --install "$QERN_BUILD" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || fail "cmake --install failed: $(tail -5 "$work/install.log")"

# The prefix is moved after the install: nothing may depend on where it was put.
mv "$prefix" "$work/moved"
prefix=$work/moved

for f in bin/qern-host lib/qern/QERN.fmplugin/QERN.so lib/qern/QERN.fmplugin/Resources/Operations.txt \
         lib/qern/QERN.fmplugin/Resources/Localizable.strings share/doc/qern/README.md \
         share/doc/qern/host.md share/doc/qern/operations.md share/doc/qern/messages.md \
         share/doc/qern/errors.md share/doc/qern/examples/demo.lua share/doc/qern/examples/footprint.lua \
         share/doc/qern/examples/messages.lua share/bash-completion/completions/qern-host; do
  [ -e "$prefix/$f" ] || fail "the install has no $f"
done

# Every document or example an installed document or man page names is
# installed: a name resolves in share/doc/qern, or beside the document.
docs=$prefix/share/doc/qern
unresolved=""
while IFS= read -r -d '' file; do
  while IFS= read -r ref; do
    [ -e "$docs/$ref" ] || [ -e "$(dirname "$file")/$ref" ] || unresolved+=" ${file#$prefix/}:$ref"
  done < <(grep -oE '(\b[A-Za-z0-9_-]+/)*[A-Za-z0-9_-]+\.md\b|\bexamples/[A-Za-z0-9_.-]+\.lua\b' "$file" | sort -u)
done < <(find "$docs" "$prefix/share/man" -type f \( -name '*.md' -o -name '*.1' -o -name '*.lua' \) -print0)
expect_eq "$unresolved" "" "references in the installed documents that do not resolve"
grep -q "explain" "$docs/errors.md" || fail "the installed errors.md"
programs=(qern-host)
[ "${QERN_PEER_BUILT:-0}" = "1" ] && programs+=(qern-peer)
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "the install has no bin/$p"
  if [ -f "$QERN_BUILD/man/$p.1" ]; then
    head -5 "$prefix/share/man/man1/$p.1" 2>/dev/null | grep -q '^\.TH' || fail "no man page for $p"
    grep -q '^\.SH "\?SEE ALSO' "$prefix/share/man/man1/$p.1" || fail "the man page of $p names no documents"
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
# Every program that offers --version (qern-host does) answers it.
for p in "$prefix"/bin/*; do
  [ "$(basename "$p")" = qern-host ] || "$p" --help 2>&1 | grep -q -- --version || continue
  "$p" --version >/dev/null 2>&1 || { echo "$(basename "$p") --version failed"; exit 1; }
done
out=$("$prefix/bin/qern-host" explain -222) || { echo "explain failed"; exit 1; }
case $out in -222*) ;; *) echo "explain gave [$out]"; exit 1 ;; esac
# The installed completion, in a bash that has loaded it.
out=$(bash -c '
  source /usr/share/bash-completion/bash_completion 2>/dev/null
  source "$1/share/bash-completion/completions/qern-host" || exit 1
  complete -p qern-host || exit 1
  complete1() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"
                COMP_POINT=${#COMP_LINE}; COMPREPLY=(); _qern_host; echo "${COMPREPLY[*]}"; }
  echo "commands: $(complete1 "$1/bin/qern-host" "")"
  echo "options: $(complete1 "$1/bin/qern-host" --pri)"
  echo "names: $(complete1 "$1/bin/qern-host" --strict call KRT1GetNthL)"
  echo "after a value: $(complete1 "$1/bin/qern-host" --signature QHS2 ve)"
' _ "$prefix" 2>&1)
for want in "complete -F _qern_host qern-host" "commands: call version names run explain" \
            "options: --print-bus" "names: KRT1GetNthLine" "after a value: version"; do
  case $out in *"$want"*) ;; *) echo "completion: [$want] not in [$out]"; exit 1 ;; esac
done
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
