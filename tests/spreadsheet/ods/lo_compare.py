#!/usr/bin/python3
# Has LibreOffice delete columns FIRST..LAST of the active sheet of IN, save and reopen the result, and
# compare it with OURS (our own delete of IN) item by item; prints the differences, exits 1 on any.
# Differences in items named by a KNOWN prefix are listed as known and accepted.
# Usage: lo_compare.py IN OURS FIRST LAST [KNOWN...]
# Exit status: 0 same, 1 different, 3 LibreOffice refuses the deletion.
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "xlsx"))
import uno  # noqa: F401
from lo_session import Office, props


def addr(a):
    return f"{a.Sheet}:{a.StartColumn},{a.StartRow}-{a.EndColumn},{a.EndRow}"


def describe(doc):
    out = {}
    sheets = doc.Sheets
    out["active"] = doc.CurrentController.ActiveSheet.Name if doc.CurrentController else None
    for i in range(sheets.Count):
        s = sheets.getByIndex(i)
        p = s.Name + "/"
        cur = s.createCursor()
        cur.gotoEndOfUsedArea(False)
        cols, rows = cur.RangeAddress.EndColumn + 1, cur.RangeAddress.EndRow + 1
        for r in range(rows):
            for c in range(cols):
                cell = s.getCellByPosition(c, r)
                f = cell.getFormula()
                if f:
                    out[p + f"cell {c},{r}"] = f
                v = cell.Validation
                if v.Type.value != "ANY":
                    out[p + f"validation {c},{r}"] = (v.Type.value, v.getFormula1(), v.getFormula2())
                cf = cell.ConditionalFormat
                if cf.Count:
                    out[p + f"cf {c},{r}"] = [(cf.getByIndex(k).getFormula1(), cf.getByIndex(k).getStyleName())
                                              for k in range(cf.Count)]
                m = s.createCursorByRange(s.getCellByPosition(c, r))
                m.collapseToMergedArea()
                if m.RangeAddress.EndColumn > c or m.RangeAddress.EndRow > r:
                    if m.RangeAddress.StartColumn == c and m.RangeAddress.StartRow == r:
                        out[p + f"merge {c},{r}"] = addr(m.RangeAddress)
        for c in range(cols + 2):
            col = s.Columns.getByIndex(c)
            out[p + f"column {c}"] = (col.Width, col.IsVisible)
        out[p + "print areas"] = [addr(a) for a in s.getPrintAreas()]
        out[p + "title columns"] = addr(s.getTitleColumns()) if s.PrintTitleColumns else None
        out[p + "annotations"] = sorted((a.Position.Column, a.Position.Row, a.String) for a in s.Annotations)
        shapes = []
        page = s.DrawPage
        for k in range(page.Count):
            sh = page.getByIndex(k)
            if sh.ShapeType == "com.sun.star.drawing.OLE2Shape":
                continue
            anchor = sh.Anchor
            where = (anchor.CellAddress.Column, anchor.CellAddress.Row) if hasattr(anchor, "CellAddress") else "page"
            shapes.append((sh.ShapeType, where))
        out[p + "shapes"] = sorted(shapes, key=str)
        out[p + "charts"] = sorted((ch.Name, [addr(r) for r in ch.getRanges()]) for ch in s.Charts)
    for name in doc.NamedRanges.ElementNames:
        out["name " + name] = doc.NamedRanges.getByName(name).getContent()
    for name in doc.DatabaseRanges.ElementNames:
        db = doc.DatabaseRanges.getByName(name)
        fields = [(f.Field, f.NumericValue, f.StringValue) for f in db.getFilterDescriptor().getFilterFields()]
        out["database " + name] = (addr(db.DataArea), db.AutoFilter, fields)
    return out


def main():
    src, ours, first, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    known = sys.argv[5:]
    with Office() as office, tempfile.TemporaryDirectory() as tmp:
        # Copies, so that no lock file is left beside the fixture should LibreOffice fail.
        shutil.copy(src, os.path.join(tmp, "in.ods"))
        if os.path.exists(ours):  # absent when we refused the deletion
            shutil.copy(ours, os.path.join(tmp, "ours.ods"))
        src, ours = os.path.join(tmp, "in.ods"), os.path.join(tmp, "ours.ods")
        doc = office.load(src)
        try:
            doc.CurrentController.ActiveSheet.Columns.removeByIndex(first - 1, last - first + 1)
        except Exception as e:
            print("LibreOffice refuses the deletion:", e)
            doc.close(True)
            sys.exit(3)
        theirs = os.path.join(tmp, "theirs.ods")
        doc.storeToURL(uno.systemPathToFileUrl(theirs), props(FilterName="calc8"))
        doc.close(True)
        a = office.load(theirs)
        expected = describe(a)
        a.close(True)
        b = office.load(ours)
        actual = describe(b)
        b.close(True)
    bad = 0
    for key in sorted(set(expected) | set(actual)):
        if expected.get(key) != actual.get(key):
            accepted = any(key.startswith(k) for k in known)
            print(f"{'known difference, ' if accepted else ''}{key}: LibreOffice {expected.get(key)!r}, "
                  f"ours {actual.get(key)!r}")
            bad += 0 if accepted else 1
    print(f"{len(expected)} items compared, {bad} differ")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
