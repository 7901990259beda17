#!/usr/bin/env bash
# Rewrites every expected-failure list from the current parser, semantic
# analysis and printer (the *.roundtrip.expected lists are the printer's round
# trip, --roundtrip; the *.patterns.expected lists parse with the pattern parser
# on, --check-patterns):
#   test/conformance/update_expected.sh [BUILD_DIR]   (default: build)
# Reasons already in a list are kept; delete a list first to refresh them.
# Suites that are not there are left alone.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
runner="$(cd "$root" && realpath "${1:-build}")/test/conformance/nuv_conformance"
[ -x "$runner" ] || { echo "no runner at $runner; build first" >&2; exit 2; }

update() {  # kind dir list [runner options]
  local kind="$1" dir="$2" list="$3" status=0
  shift 3
  "$runner" "$kind" "$dir" --expected "$list" --write-expected "$list.new" --max-listed 0 "$@" \
    || status=$?
  if [ "$status" -eq 0 ]; then mv "$list.new" "$list"; else rm -f "$list.new"; fi
}

update test262 "${NUV_TEST262_DIR:-$root/../shared/test262}" "$here/test262.expected"
update parser-tests "$root/node_modules/test262-parser-tests" "$here/parser_tests.expected"
update fixtures "$here/typescript" "$here/typescript.expected"
update fixtures "$here/jsx" "$here/jsx.expected"
update files "$here/large" "$here/large.expected"
update test262 "${NUV_TEST262_DIR:-$root/../shared/test262}" "$here/test262.roundtrip.expected" \
  --roundtrip
update parser-tests "$root/node_modules/test262-parser-tests" "$here/parser_tests.roundtrip.expected" \
  --roundtrip
update fixtures "$here/typescript" "$here/typescript.roundtrip.expected" --roundtrip
update fixtures "$here/jsx" "$here/jsx.roundtrip.expected" --roundtrip
update test262 "${NUV_TEST262_DIR:-$root/../shared/test262}" "$here/test262.patterns.expected" \
  --check-patterns
update parser-tests "$root/node_modules/test262-parser-tests" "$here/parser_tests.patterns.expected" \
  --check-patterns
