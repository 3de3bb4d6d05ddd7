#!/bin/sh
# Fails unless the library's dynamic symbol table defines getLibDesc only.
lib=$1
command -v nm >/dev/null 2>&1 || { echo "nm not found: skipped"; exit 77; }
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
if [ "$defined" != "getLibDesc" ]; then
  echo "unexpected exports of $lib:"
  echo "$defined"
  exit 1
fi
