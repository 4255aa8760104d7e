#!/bin/sh
# check_exports.sh <library> <pattern>: every symbol that the library
# defines for dynamic linking matches the extended regular expression
# <pattern>, and at least one registration function is among them.
set -eu
lib=$1
pattern=$2
symbols=$(nm -D --defined-only "$lib" | awk '{print $NF}')
status=0
for s in $symbols; do
  if ! printf '%s\n' "$s" | grep -Eqx "$pattern"; then
    echo "unexpected export: $s"
    status=1
  fi
done
printf '%s\n' "$symbols" | grep -q '^register_bmi_' || { echo "no registration function"; status=1; }
[ $status -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
