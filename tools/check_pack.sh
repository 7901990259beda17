#!/usr/bin/env bash
# The packed package builds and loads: npm pack, then npm install of the
# tarball into an empty folder (which runs the package's own build), then
# require() of it and the quick-start example from the installed copy.
set -euo pipefail
cd "$(dirname "$0")/.."

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tarball=$(npm pack --silent --pack-destination "$tmp" | tail -n 1)
mkdir "$tmp/app"
cd "$tmp/app"
# The objects equal those of the checkout's build; with paths taken relative
# to the build directory ccache can reuse them.
CCACHE_BASEDIR="$tmp" npm install --no-audit --no-fund --foreground-scripts "$tmp/$tarball"

node -e '
const assert = require("node:assert/strict");
const { transformSync, Severity } = require("@nuv-project/transform");
const ok = transformSync("a.ts", "let a: number = 1 +  2;");
assert.equal(ok.fatal, false);
assert.equal(ok.code, "let a = 1 + 2;\n");
const bad = transformSync("b.js", "f(1, 2");
assert.equal(bad.fatal, true);
assert.equal(bad.errors[0].severity, Severity.Error);
assert.match(bad.errors[0].codeframe, /`\)` expected/);
'
pkg=node_modules/@nuv-project/transform
node "$pkg/examples/transform.mjs" "$pkg/examples/calc.js" >/dev/null
for absent in test fuzz bench; do
  if [ -e "$pkg/$absent" ]; then
    echo "the packed package carries $absent/" >&2
    exit 1
  fi
done
echo "packed package: installed, built and loaded"
