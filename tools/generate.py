#!/usr/bin/env python3
"""Writes the committed generated sources.

Each generator returns {path relative to the repository root: content}. Add
a new table by appending its function to GENERATORS.

  python3 tools/generate.py          rewrite every output that changed
  python3 tools/generate.py --check  exit 1 if any committed output is stale
"""

import argparse
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep tools/ free of __pycache__

TOOLS = Path(__file__).resolve().parent
ROOT = TOOLS.parent
sys.path.insert(0, str(TOOLS))

import syntax_tables  # noqa: E402
from ast_gen import gen as ast_gen  # noqa: E402
from ast_gen import ast_kind_gen  # noqa: E402
from ast_gen import precedence_gen  # noqa: E402
from ast_gen import traverse_gen  # noqa: E402
import options_schema  # noqa: E402
import token_tables  # noqa: E402
import transform_table  # noqa: E402
import unicode_tables  # noqa: E402

GENERATORS = [
    syntax_tables.reserved_keywords,
    syntax_tables.xml_entities,
    ast_gen.generate,
    token_tables.lexer_tables,
    ast_kind_gen.generate,
    unicode_tables.identifier_tables,
    precedence_gen.generate,
    unicode_tables.upper_case_table,
    transform_table.walk,
    transform_table.generate,
    options_schema.generate,
]


def outputs():
    result = {}
    for generator in GENERATORS:
        try:
            made = generator()
        except unicode_tables.MissingInput as missing:
            if unicode_tables.required():
                raise SystemExit(f"{generator.__module__}: {missing}")
            print(f"skipped {generator.__module__}: {missing}", file=sys.stderr)
            continue
        for path, content in made.items():
            if path in result:
                raise SystemExit(f"{path} is written by two generators")
            result[path] = content.encode("utf-8")
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="fail if any output is stale")
    args = parser.parse_args()

    stale = []
    for path, content in outputs().items():
        file = ROOT / path
        current = file.read_bytes() if file.exists() else None
        if current == content:
            continue
        stale.append(path)
        if not args.check:
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_bytes(content)
            print(f"wrote {path}")

    if args.check and stale:
        for path in stale:
            print(f"stale: {path}", file=sys.stderr)
        print("run `python3 tools/generate.py` and commit the result", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
