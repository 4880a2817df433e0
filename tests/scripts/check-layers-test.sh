#!/bin/bash
# scripts/check-layers.py passes the tree as it is, and in a copy of the tree
# it fails on an include planted where it does not belong, whether it names a
# higher layer in angle brackets or a window header (Qt Widgets, Qt Gui,
# QScintilla) below the windows, naming the file and the include. The same
# headers in the window folders pass.
# Usage: check-layers-test.sh SOURCE_DIR
set -euo pipefail
SRC=${1:?source folder}
CHECK="$SRC/scripts/check-layers.py"
WORK=$(mktemp -d /tmp/pgq-check-layers-test.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

python3 "$CHECK" --root "$SRC" 2>"$WORK/err" || fail "the tree itself fails: $(cat "$WORK/err")"

TREE="$WORK/tree"
mkdir -p "$TREE/docs"
cp -r "$SRC/src" "$TREE/src"
cp "$SRC/docs/architecture.md" "$TREE/docs/"
python3 "$CHECK" --root "$TREE" 2>"$WORK/err" || fail "the copy fails unchanged: $(cat "$WORK/err")"

# plant FILE INCLUDE: the include line added to FILE (under src/), a new file
# or one of the tree's; unplant FILE puts it back as it was.
plant() {
  [ ! -e "$TREE/src/$1" ] || cp "$TREE/src/$1" "$WORK/original"
  printf '#include %s\n' "$2" >>"$TREE/src/$1"
}
unplant() {
  if [ -e "$WORK/original" ]; then mv "$WORK/original" "$TREE/src/$1"; else rm "$TREE/src/$1"; fi
}

# Each include planted alone: FILE|INCLUDE|what the check must say of it.
while IFS='|' read -r file include says; do
  plant "$file" "$include"
  status=0
  python3 "$CHECK" --root "$TREE" 2>"$WORK/err" || status=$?
  unplant "$file"
  [ "$status" -eq 1 ] || fail "$include in src/$file: exit status $status"
  grep -qxF "src/$file: includes $says" "$WORK/err" ||
    fail "$include in src/$file is not named: $(cat "$WORK/err")"
  grep -qxF "check-layers: 1 include(s) break the layering" "$WORK/err" ||
    fail "$include in src/$file: not the one fault: $(cat "$WORK/err")"
done <<'EOF'
db/Planted.cpp|<tasks/PGQuenby.h>|<tasks/PGQuenby.h> of src/tasks, above src/db
tasks/Planted.h|<QWidget>|<QWidget>, a window header, below the windows
app/Planted.cpp|<QtGui/QPainter>|<QtGui/QPainter>, a window header, below the windows
conversion/Planted.cpp|<QImage>|<QImage>, a window header, below the windows
platform/core/Planted.h|<QtWidgets>|<QtWidgets>, a window header, below the windows
db/Planted.h|<Qsci/qsciscintilla.h>|<Qsci/qsciscintilla.h>, a window header, below the windows
main.cpp|<QApplication>|<QApplication>, a window header, below the windows
EOF

# Both faults at once are both named.
plant db/PlantedLayer.cpp '<tasks/PGQuenby.h>'
plant tasks/PlantedWidget.cpp '<QWidget>'
status=0
python3 "$CHECK" --root "$TREE" 2>"$WORK/err" || status=$?
unplant db/PlantedLayer.cpp
unplant tasks/PlantedWidget.cpp
[ "$status" -eq 1 ] || fail "both planted: exit status $status"
for named in "src/db/PlantedLayer.cpp: includes <tasks/PGQuenby.h>" \
  "src/tasks/PlantedWidget.cpp: includes <QWidget>"; do
  grep -qF "$named" "$WORK/err" || fail "both planted: '$named' missing: $(cat "$WORK/err")"
done

# The window headers and a lower layer's headers in angle brackets are fine
# where the table allows them.
plant ui/toolkit/Planted.cpp '<QWidget>'
plant ui/viewers/Planted.cpp '<Qsci/qsciscintilla.h>'
plant platform/widgets/Planted.cpp '<QtGui/QPainter>'
plant ui/Planted.cpp '<tasks/PGQuenby.h>'
plant tasks/Planted.cpp '<db/DBObjectFactory.h>'
python3 "$CHECK" --root "$TREE" 2>"$WORK/err" || fail "allowed includes fail: $(cat "$WORK/err")"
echo "check-layers test passed"
