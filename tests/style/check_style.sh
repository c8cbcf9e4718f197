#!/usr/bin/env bash
# The files of tests/style/files.txt keep the layout of .clang-format and the
# naming of .clang-tidy. usage: check_style.sh SOURCE_DIR CLANG_FORMAT CLANG_TIDY
set -uo pipefail
root=$1 format=$2 tidy=$3
cd "$root" || exit 2
mapfile -t files < <(grep -v -e '^#' -e '^$' tests/style/files.txt)
status=0
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "tests/style/files.txt names $f, which is not there"; status=1; }
done
[ $status -eq 0 ] || exit 1
echo "layout (.clang-format) of ${#files[@]} files"
"$format" --dry-run -Werror "${files[@]}" || status=1
echo "naming (.clang-tidy) of the same files"
filter=$(printf '%s|' "${files[@]}" | sed -e 's/|$//' -e 's/\./\\./g')
out=$("$tidy" --quiet --header-filter="$filter" "${files[@]}" -- -x c++ -std=c++20 \
  -Isrc -Itests/support -Ihost 2>&1) || status=1
grep -v -e 'warnings\( and [0-9]* errors\)\? generated' -e '^Suppressed [0-9]* warnings' \
  -e '^Use -header-filter' <<<"$out"
[ $status -eq 0 ] && echo "layout and naming as written"
exit $status
