#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers and what each may use are the table of docs/architecture.md; a
folder may use its own headers, those of the folders its row names, and what
those may use in turn.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ROW = re.compile(r"^\|\s*`src/([^`]+)`\s*\|.*\|([^|]*)\|\s*$")
FOLDER = re.compile(r"`src/([^`]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_table():
    uses = {}
    for line in (ROOT / "docs/architecture.md").read_text().splitlines():
        m = ROW.match(line)
        if m:
            uses[m.group(1)] = FOLDER.findall(m.group(2))
    if not uses:
        sys.exit("check-layers: no layer table found in docs/architecture.md")
    return uses


def closure(uses):
    allowed = {}

    def visit(folder, seen):
        for used in uses.get(folder, []):
            if used not in seen:
                seen.add(used)
                visit(used, seen)
        return seen

    for folder in uses:
        allowed[folder] = visit(folder, {folder})
    return allowed


def layer_of(path, layers):
    """The longest table folder that holds path (relative to src/)."""
    best = None
    for folder in layers:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    uses = read_table()
    allowed = closure(uses)
    faults = []
    src = ROOT / "src"
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        rel = file.relative_to(src).as_posix()
        own = layer_of(rel, uses)
        if own is None:
            faults.append(f"src/{rel}: its folder is not in the layer table")
            continue
        for header in INCLUDE.findall(file.read_text(errors="replace")):
            target = layer_of(header, uses)
            if target is None:
                if (file.parent / header).exists():
                    continue
                faults.append(f"src/{rel}: includes {header}, which is in no layer")
            elif target not in allowed[own]:
                faults.append(f"src/{rel}: includes {header} of src/{target}, above src/{own}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} include(s) break the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
