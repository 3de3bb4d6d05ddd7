#!/bin/bash
# The property tables of the library's maps, textures, colour operators, sky,
# UV mapper and geometry objects, row by row: property_tables.txt holds, for
# each "> describe ARGS" section, the rows the describe verb must print (name,
# type, value of a new object, minimum, maximum, UI notes; then each
# enumeration's items). A row that differs, is missing, is extra or stands in
# another place fails by its property name. An operator's "id" is a fresh
# value per object and is compared as "*".
PROBE=$1
TABLES=$(dirname "$0")/property_tables.txt
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

compare() {
  local args=$1
  # shellcheck disable=SC2086
  if ! "$PROBE" describe $args >"$WORK/raw" 2>"$WORK/err"; then
    echo "FAIL: describe $args: $(cat "$WORK/err")"
    failures=$((failures + 1))
    return
  fi
  awk -F'\t' 'BEGIN { OFS = "\t" } $1 == "id" && NF == 6 { $3 = "*" } { print }' "$WORK/raw" >"$WORK/got"
  local name
  while IFS= read -r row; do
    name=${row%%$'\t'*}
    if ! grep -qxF -- "$row" "$WORK/got"; then
      echo "FAIL: describe $args: row \"$name\""
      echo "  expected: $row"
      echo "  got:      $(grep -F -- "$name"$'\t' "$WORK/got" | head -1)"
      failures=$((failures + 1))
    fi
  done <"$WORK/want"
  while IFS= read -r row; do
    if ! grep -qxF -- "$row" "$WORK/want"; then
      name=${row%%$'\t'*}
      grep -qF -- "$name"$'\t' "$WORK/want" || { echo "FAIL: describe $args: extra row \"$name\""; failures=$((failures + 1)); }
    fi
  done <"$WORK/got"
  if grep -vxFf "$WORK/got" "$WORK/want" >/dev/null || grep -vxFf "$WORK/want" "$WORK/got" >/dev/null; then
    :
  elif ! cmp -s "$WORK/want" "$WORK/got"; then
    echo "FAIL: describe $args: the rows stand in another order"
    diff "$WORK/want" "$WORK/got" | head -20
    failures=$((failures + 1))
  fi
}

args=
: >"$WORK/want"
while IFS= read -r line; do
  case $line in
    "> describe "*)
      [ -n "$args" ] && compare "$args"
      args=${line#> describe }
      : >"$WORK/want"
      ;;
    "#"* | "") ;;
    *) printf '%s\n' "$line" >>"$WORK/want" ;;
  esac
done <"$TABLES"
[ -n "$args" ] && compare "$args"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all tables hold"
