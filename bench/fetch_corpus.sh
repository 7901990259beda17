#!/usr/bin/env bash
# Downloads the benchmark corpus: the published sources of a few widely used
# libraries, fetched with `npm pack` and unpacked into bench/corpus/<name>/.
# The corpus is real code, not generated, and is never committed
# (bench/corpus/ is ignored). Re-running skips packages already present.
set -euo pipefail

cd "$(dirname "$0")"
mkdir -p corpus

# JavaScript libraries, two that ship their TypeScript sources, one for its
# large declaration files, and four that ship TSX sources (the component
# sources of a UI toolkit: most of the compiler's corpus set).
PACKAGES=(
  three@0.187.0
  lodash@4.18.1
  moment@2.31.0
  d3@7.9.2
  rxjs@7.8.2
  zod@4.6.7
  typescript@5.9.3
  @tanstack/solid-router@1.170.44
  @blueprintjs/core@6.20.0
  @blueprintjs/table@6.2.6
  @blueprintjs/datetime@6.2.6
)

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

for spec in "${PACKAGES[@]}"; do
  name="${spec%@*}"
  if [ -d "corpus/$name" ]; then
    echo "corpus/$name: present"
    continue
  fi
  tarball="$(cd "$tmp" && npm pack --silent "$spec" | tail -n 1)"
  mkdir -p "corpus/$name"
  tar -xzf "$tmp/$tarball" -C "corpus/$name" --strip-components=1
  rm -f "$tmp/$tarball"
  echo "corpus/$name: $(find "corpus/$name" -type f \( -name '*.js' -o -name '*.mjs' -o -name '*.cjs' -o -name '*.ts' -o -name '*.tsx' \) | wc -l) source files"
done
