#!/usr/bin/env python3
"""Checks that includes go one way.

Between components: a component includes only itself and the components
listed before it in lib/CMakeLists.txt. Inside a component, the include
graph of its folders (the files at its root count as one folder) has no
cycle, except the loops recorded in KNOWN_FOLDER_LOOPS, a list that may only
shrink: a loop that grows, a new one, or a recorded one that is gone fails.
Test files (`*_test.cpp`) and the test-support folders (`testing/`) sit on
top of their component and are left out of the folder graph.

  python3 tools/check_includes.py   exit 1 and list each violation
"""

import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True

ROOT = Path(__file__).resolve().parent.parent
LIB = ROOT / "lib"
SOURCE_SUFFIXES = {".h", ".cpp", ".def", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

ROOT_FOLDER = "(root)"

# Folder loops not yet undone: component -> the folders of each loop.
KNOWN_FOLDER_LOOPS = {
    "nuv_ast": [["ast", "ast_util", "bound_names", "generated"]],
    "nuv_sourcemap": [["encode", "sourcemap"]],
    "nuv_parser": [["cursor", "error_handler", "lexer", "modifiers", "parser"]],
    "nuv_codegen": [["codegen", "gen", "printer"]],
}


def component_order():
    text = (LIB / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.findall(r"^\s*add_subdirectory\((\w+)\)", text, re.MULTILINE)


def sources(component):
    for path in sorted((LIB / component).rglob("*")):
        if path.is_file() and path.suffix in SOURCE_SUFFIXES:
            yield path


def includes(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    for target in INCLUDE.findall(text):
        parts = target.split("/")
        if len(parts) >= 2 and (LIB / target).is_file():
            yield parts


def is_test_support(relative):
    return relative.name.endswith("_test.cpp") or "testing" in relative.parts[:-1]


def cycles(graph):
    """The strongly connected components with more than one node, each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        # Iterative Tarjan: a frame is (node, iterator over its successors).
        work = [(node, iter(sorted(graph.get(node, ()))))]
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        while work:
            current, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter[0]
                    counter[0] += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[current] = min(low[current], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[current])
            if low[current] == index[current]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == current:
                        break
                if len(members) > 1:
                    found.append(sorted(members))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(found)


def check():
    order = component_order()
    rank = {name: position for position, name in enumerate(order)}
    problems = []
    for component in order:
        folder_graph = {}
        edges = {}
        for path in sources(component):
            relative = path.relative_to(LIB / component)
            for parts in includes(path):
                target_component = parts[0]
                if target_component in rank and rank[target_component] > rank[component]:
                    problems.append(
                        f"lib/{component}/{relative}: includes the later component "
                        f"{'/'.join(parts)}")
                if target_component != component or is_test_support(relative):
                    continue
                source_folder = relative.parts[0] if len(relative.parts) > 1 else ROOT_FOLDER
                target_folder = parts[1] if len(parts) > 2 else ROOT_FOLDER
                if source_folder == target_folder:
                    continue
                folder_graph.setdefault(source_folder, set()).add(target_folder)
                edges.setdefault((source_folder, target_folder), []).append(
                    f"{relative} -> {'/'.join(parts[1:])}")
        found = cycles(folder_graph)
        known = sorted(sorted(loop) for loop in KNOWN_FOLDER_LOOPS.get(component, []))
        for loop in known:
            if loop not in found:
                problems.append(
                    f"lib/{component}: the folders {', '.join(loop)} no longer include each "
                    "other as recorded: update KNOWN_FOLDER_LOOPS in tools/check_includes.py")
        for members in found:
            if members in known:
                continue
            lines = [f"lib/{component}: the folders {', '.join(members)} include each other:"]
            inside = set(members)
            for (source, target), files in sorted(edges.items()):
                if source in inside and target in inside:
                    lines.extend(f"  {line}" for line in files)
            problems.append("\n".join(lines))
    return problems


def main():
    problems = check()
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
