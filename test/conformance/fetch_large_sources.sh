#!/usr/bin/env bash
# Fetches the large real-world TypeScript sources that the `conformance_large`
# test parses (every file must parse with no error): a declaration file and
# implementation sources of several thousand lines each, taken from packages
# on the npm registry with `npm pack` into test/conformance/large/. They are
# never committed (large/ is ignored); without them the test is skipped.
# Re-running skips files already present.
set -euo pipefail

cd "$(dirname "$0")"
mkdir -p large

# package@version  path-in-package  file name under large/
SOURCES=(
  "typescript@5.9.3 lib/lib.dom.d.ts lib.dom.d.ts"
  "zod@4.6.7 src/v4/core/schemas.ts zod-core-schemas.ts"
  "zod@4.6.7 src/v3/types.ts zod-v3-types.ts"
)

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

for entry in "${SOURCES[@]}"; do
  read -r spec member name <<<"$entry"
  if [ -s "large/$name" ]; then
    echo "large/$name: present"
    continue
  fi
  tarball="$tmp/$(cd "$tmp" && npm pack --silent "$spec" | tail -n 1)"
  tar -xzf "$tarball" -C "$tmp" "package/$member"
  mv "$tmp/package/$member" "large/$name"
  echo "large/$name: $(wc -l <"large/$name") lines from $spec"
done
