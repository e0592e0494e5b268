#!/usr/bin/env bash
# Compares the shared library's exported dynamic symbols with the flat names listed in
# ffi/exports/*.txt: nothing missing, nothing extra (no mangled C++ name leaks).
set -euo pipefail
lib=$1
dir=$2
expected=$(cat "$dir"/*.txt | sed 's/#.*//' | grep -v '^[[:space:]]*$' | sort -u)
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwVvDdBbRriu]$/ {print $3}' | sort -u)
missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
extra=$(comm -13 <(echo "$expected") <(echo "$actual"))
status=0
if [ -n "$missing" ]; then echo "missing exports:"; echo "$missing"; status=1; fi
if [ -n "$extra" ]; then echo "unexpected exports:"; echo "$extra"; status=1; fi
[ $status -eq 0 ] && echo "exports match: $(echo "$expected" | wc -l) flat functions"
exit $status
