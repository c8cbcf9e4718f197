#!/usr/bin/env python3
"""Lists the include graph of the plug-in's folders and fails on a cycle or
an include that reaches up or sideways.

The layers, lowest first: platform, core, common, the families (each on its
own: no family includes another), frame. host/ stands above them all and no
folder of src/ may include it. An include is written from the src/ root
("common/strings.h"); one climbing out of its folder ("../") is refused.

usage: check_layers.py SOURCE_DIR FAMILY...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(folder, families):
    fixed = {"platform": 0, "core": 1, "common": 2, "frame": 4, "host": 5}
    if folder in fixed:
        return fixed[folder]
    return 3 if folder in families else None


def sources(root, folder):
    base = os.path.join(root, folder)
    for dirpath, _, names in os.walk(base):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(dirpath, name)


def main():
    root, families = sys.argv[1], sys.argv[2:]
    src = os.path.join(root, "src")
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    faults = []
    edges = {}       # (from folder, to folder) -> count
    file_edges = {}  # file -> set of files it includes, both under src/
    for folder in folders + ["host"]:
        if folder != "host" and layer_of(folder, families) is None:
            faults.append(f"src/{folder}/ is in no layer: name it a family in CMakeLists.txt")
            continue
        base = root if folder == "host" else src
        for path in sources(base, folder):
            rel = os.path.relpath(path, root)
            text = open(path, encoding="latin-1").read()
            for target in INCLUDE.findall(text):
                if ".." in target.split("/"):
                    faults.append(f"{rel}: includes \"{target}\", climbing out of its folder")
                    continue
                if "/" not in target:
                    continue  # a file beside it (host/, tests)
                to = target.split("/")[0]
                if not os.path.isfile(os.path.join(src, target)):
                    if to == "host":
                        faults.append(f"{rel}: includes \"{target}\" from host/")
                    continue
                if to != folder:
                    edges[(folder, to)] = edges.get((folder, to), 0) + 1
                    here, there = layer_of(folder, families), layer_of(to, families)
                    if there is None or here is None:
                        pass
                    elif here == 3 and there == 3:
                        faults.append(f"{rel}: includes \"{target}\": a family includes another")
                    elif there > here:
                        faults.append(f"{rel}: includes \"{target}\": an include up a layer")
                if folder != "host":
                    file_edges.setdefault(os.path.join(folder, os.path.basename(path)), set()).add(target)

    print("include graph of the plug-in's folders (includes counted):")
    for folder in folders + ["host"]:
        outs = sorted((to, n) for (f, to), n in edges.items() if f == folder)
        layer = layer_of(folder, families)
        name = "families" if layer == 3 else folder
        print(f"  {folder:<11} [{name}] -> " + (", ".join(f"{to} ({n})" for to, n in outs) or "-"))

    # A cycle among the folders, then among the files themselves.
    for graph, what in ((folder_graph(edges), "folders"), (file_edges, "files")):
        cycle = find_cycle(graph)
        if cycle:
            faults.append(f"a cycle of {what}: " + " -> ".join(cycle))

    for fault in faults:
        print("FAULT: " + fault)
    if faults:
        return 1
    print("no cycle, no include up a layer or between families")
    return 0


def folder_graph(edges):
    graph = {}
    for (f, to) in edges:
        graph.setdefault(f, set()).add(to)
    return graph


def find_cycle(graph):
    """One cycle of the graph as a list of nodes (first repeated last), or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


if __name__ == "__main__":
    sys.exit(main())
