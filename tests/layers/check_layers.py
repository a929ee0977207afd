#!/usr/bin/env python3
"""Checks that the folders under src/ stand in layers: the graph of which folder includes which has
no cycle (a cycle means a lower folder includes a higher one), and only src/main.cpp includes app/."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/', re.MULTILINE)


def folder_graph(src: pathlib.Path) -> dict[str, set[str]]:
    graph: dict[str, set[str]] = {}
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        uses = graph.setdefault(folder.name, set())
        for path in folder.rglob("*"):
            if path.suffix in (".h", ".cpp") and path.is_file():
                uses.update(INCLUDE.findall(path.read_text(encoding="utf-8")))
        uses.discard(folder.name)
    return graph


def find_cycle(graph: dict[str, set[str]]) -> list[str] | None:
    state: dict[str, int] = {}  # 1: on the current path, 2: done
    path: list[str] = []

    def visit(node: str) -> list[str] | None:
        state[node] = 1
        path.append(node)
        for used in sorted(graph.get(node, ())):
            if state.get(used) == 1:
                return path[path.index(used):] + [used]
            if used not in state and (cycle := visit(used)):
                return cycle
        path.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state and (cycle := visit(node)):
            return cycle
    return None


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    graph = folder_graph(src)
    failures = []
    if cycle := find_cycle(graph):
        failures.append("folders include each other: " + " -> ".join(cycle))
    for folder, uses in sorted(graph.items()):
        if "app" in uses and folder != "app":
            failures.append(f"src/{folder} includes src/app, the top layer")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
