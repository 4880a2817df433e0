#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers and what each may use are the table of docs/architecture.md; a
folder may use its own headers, those of the folders its row names, and what
those may use in turn. An include in angle brackets that names a project
folder counts as well as a quoted one. Headers of Qt Widgets, Qt Gui and
QScintilla are window headers: only a folder whose own row names Qt Widgets
may include them, so nothing below the windows needs a display. Their names
are those of the installed Qt headers.

Usage: check-layers.py [--root TREE] [--qt-headers FOLDER]
"""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys

ROW = re.compile(r"^\|\s*`src/([^`]+)`\s*\|.*\|([^|]*)\|\s*$")
FOLDER = re.compile(r"`src/([^`]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)
WINDOW_MARK = "Qt Widgets"
WINDOW_MODULES = ("QtWidgets", "QtGui")
WINDOW_PREFIXES = WINDOW_MODULES + ("Qsci",)
FALLBACK_QT_HEADERS = "/usr/include/x86_64-linux-gnu/qt6"


def read_table(root):
    uses = {}
    windows = set()
    for line in (root / "docs/architecture.md").read_text().splitlines():
        m = ROW.match(line)
        if m:
            uses[m.group(1)] = FOLDER.findall(m.group(2))
            if WINDOW_MARK in m.group(2):
                windows.add(m.group(1))
    if not uses:
        sys.exit("check-layers: no layer table found in docs/architecture.md")
    return uses, windows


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


def qt_header_folder(given):
    if given:
        return pathlib.Path(given)
    for tool in (["qtpaths6", "--query", "QT_INSTALL_HEADERS"],
                 ["qmake6", "-query", "QT_INSTALL_HEADERS"]):
        if shutil.which(tool[0]):
            answer = subprocess.run(tool, capture_output=True, text=True, check=False)
            if answer.returncode == 0 and answer.stdout.strip():
                return pathlib.Path(answer.stdout.strip())
    return pathlib.Path(FALLBACK_QT_HEADERS)


def window_header_names(qt_headers):
    """Every header file of the window modules, as the Qt include folder holds them."""
    names = set()
    for module in WINDOW_MODULES:
        folder = qt_headers / module
        if not folder.is_dir():
            sys.exit(f"check-layers: no {module} headers in {qt_headers}; "
                     "name Qt's include folder with --qt-headers")
        names.update(entry.name for entry in folder.iterdir() if entry.is_file())
    return names


def is_window_header(header, names):
    module, slash, _ = header.partition("/")
    if slash:
        return module in WINDOW_PREFIXES
    return header in names


def check_file(file, rel, own, uses, allowed, windows, window_names):
    faults = []
    for quoted, angled in INCLUDE.findall(file.read_text(errors="replace")):
        header = quoted or angled
        shown = header if quoted else f"<{header}>"
        if is_window_header(header, window_names):
            if own not in windows:
                faults.append(f"src/{rel}: includes {shown}, a window header, below the windows")
            continue
        target = layer_of(header, uses)
        if target is None:
            if angled or (file.parent / header).exists():
                continue
            faults.append(f"src/{rel}: includes {shown}, which is in no layer")
        elif target not in allowed[own]:
            faults.append(f"src/{rel}: includes {shown} of src/{target}, above src/{own}")
    return faults


def main():
    parser = argparse.ArgumentParser(description="Checks the includes against the layer table.")
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path, help="the tree to check (default: this script's)")
    parser.add_argument("--qt-headers", help="Qt's include folder (default: asked of qtpaths6)")
    args = parser.parse_args()
    root = args.root.resolve()
    uses, windows = read_table(root)
    allowed = closure(uses)
    window_names = window_header_names(qt_header_folder(args.qt_headers))
    faults = []
    src = root / "src"
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        rel = file.relative_to(src).as_posix()
        own = layer_of(rel, uses)
        if own is None:
            faults.append(f"src/{rel}: its folder is not in the layer table")
            continue
        faults += check_file(file, rel, own, uses, allowed, windows, window_names)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} include(s) break the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
