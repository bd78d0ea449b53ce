#!/usr/bin/env python3
"""Checks the one-way layering of src/.

  * a folder includes only itself and folders below it (inside update/, self/ stands on tools/;
    package/ and tools/ are peers);
  * nothing outside app/ includes app/...;
  * only gui and app link Qt Widgets or WebEngine;
  * the libraries' link graph follows the same order and has no cycle.

--inject FILE:HEADER pretends FILE also includes HEADER (so a test can show that a forbidden
include is caught). Exit status 0 when the layout holds, 1 with one line per fault otherwise.
"""
import argparse
import os
import re
import sys

# Lower rank = lower layer. Folders of one rank are peers: they do not include each other.
RANKS = {
    "platform": 0,
    "base": 1,
    "format": 2, "net/http": 2, "net/gate": 2, "archive": 2,
    "catalogue": 3, "account": 3, "launch": 3, "install": 3,
    "update/package": 3, "update/tools": 3, "update/self": 3,
    "gui": 4,
    "app": 5,
}
# Folders of one rank that stand on each other: each may include the ones listed.
STANDS_ON = {
    "update/self": {"update/tools"},
}
# Folders whose CMakeLists.txt only names their sub-folders.
GROUPS = {"net", "update"}
WIDGET_FOLDERS = {"gui", "app"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LIBRARY = re.compile(r'add_library\(\s*(vantor_\w+)')
LINKS = re.compile(r'target_link_libraries\(\s*(vantor_\w+)([^)]*)\)', re.S)


def folder_of(path):
    """The layer folder of a path relative to src/ ("net/gate/frame.h" -> "net/gate")."""
    parts = path.split("/")
    if len(parts) >= 2 and "/".join(parts[:2]) in RANKS:
        return "/".join(parts[:2])
    return parts[0] if parts[0] in RANKS else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src", help="the src/ folder")
    ap.add_argument("--inject", action="append", default=[], metavar="FILE:HEADER")
    args = ap.parse_args()
    faults = []

    injected = {}
    for item in args.inject:
        file, header = item.split(":", 1)
        injected.setdefault(file, []).append(header)

    lib_folder = {}
    links = {}
    for dirpath, _, files in os.walk(args.src):
        for name in sorted(files):
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, args.src).replace(os.sep, "/")
            here = folder_of(rel)
            if name == "CMakeLists.txt" and os.path.dirname(rel) in GROUPS:
                continue  # only names its sub-folders
            if here is None:
                faults.append(f"{rel}: not in a known layer folder")
                continue
            text = open(path, encoding="utf-8", errors="replace").read()
            if name == "CMakeLists.txt":
                if re.search(r"Qt6::(Widgets|WebEngine\w*)", text) and here not in WIDGET_FOLDERS:
                    faults.append(f"{rel}: links Qt Widgets/WebEngine below gui")
                if re.search(r"\bif\s*\(\s*(TARGET|EXISTS)\b", text):
                    faults.append(f"{rel}: declares its library conditionally")
                for lib in LIBRARY.findall(text):
                    lib_folder[lib] = here
                for lib, rest in LINKS.findall(text):
                    links.setdefault(lib, set()).update(re.findall(r"\bvantor_\w+", rest))
                continue
            if not name.endswith((".h", ".cpp")):
                continue
            for header in INCLUDE.findall(text) + injected.get(rel, []):
                target = folder_of(header)
                if target is None:
                    continue  # a header beside the file, a generated form header
                if target == "app" and here != "app":
                    faults.append(f"{rel}: includes {header} (only app/ includes app/)")
                elif target != here and RANKS[target] >= RANKS[here] and target not in STANDS_ON.get(here, ()):
                    faults.append(f"{rel}: includes {header}, which is not below {here}/")

    for lib, deps in sorted(links.items()):
        for dep in sorted(deps):
            if dep in lib_folder and lib in lib_folder and dep != lib:
                a, b = lib_folder[lib], lib_folder[dep]
                if a != b and RANKS[b] >= RANKS[a] and b not in STANDS_ON.get(a, ()):
                    faults.append(f"{lib} ({a}/) links {dep} ({b}/), which is not below it")

    # Cycles in the link graph (depth-first search).
    state = {}

    def visit(node, trail):
        state[node] = 1
        for dep in sorted(links.get(node, ())):
            if state.get(dep) == 1:
                faults.append("link cycle: " + " -> ".join(trail + [node, dep]))
            elif dep not in state:
                visit(dep, trail + [node])
        state[node] = 2

    for lib in sorted(links):
        if lib not in state:
            visit(lib, [])

    for f in faults:
        print(f)
    if not faults:
        print(f"layout holds: {len(lib_folder)} libraries")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
