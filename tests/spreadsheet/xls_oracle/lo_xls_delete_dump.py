#!/usr/bin/python3
# Has LibreOffice delete columns of the active sheet of .xls workbooks and dumps what it then holds in memory as JSON.
# Usage: lo_xls_delete_dump.py OUT.json IN FIRST LAST [IN FIRST LAST ...]   (columns 1-based, inclusive)
#
# The dump is taken from the open document, not from an .xls LibreOffice would save: its .xls
# export writes some deleted references back as valid ones (shared formulas, conditional formats).
# Formulas are printed in the A1 text the workbook view of the test uses: "Sheet!A1", ',' between
# arguments, no leading '=', and every reference into deleted cells as plain "#REF!".
import json
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "xlsx"))
import uno  # noqa: E402
from lo_session import Office  # noqa: E402

CONTENT = 1 | 2 | 4 | 16  # com.sun.star.sheet.CellFlags VALUE | DATETIME | STRING | FORMULA
LOGICAL = 1024            # com.sun.star.util.NumberFormat.LOGICAL
RESULT_STRING = 2         # com.sun.star.sheet.FormulaResult.STRING

SHEET = r"(?:'(?:[^']|'')*'|[A-Za-z_][\w]*)"
END = r"\$?(?:[A-Z]{1,3}|#REF!)\$?(?:\d+|#REF!)"
REFERENCE = re.compile(r"(?:%s!)?%s(?::(?:%s!)?%s)?" % (SHEET, END, SHEET, END))
SHEET_PREFIX = re.compile(r"\$?(%s)\.(?=\$?[A-Z#])" % SHEET)


def column_letters(column):
    letters = ""
    column += 1
    while column:
        column, rest = divmod(column - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def address(row, column):
    return "%s%d" % (column_letters(column), row + 1)


def number(value):
    return "%.15g" % value


def plain_formula(text):
    """LibreOffice's API formula ("=SUM($Other.A1;#REF!1)") in the view's form ("SUM(Other!A1,#REF!)")."""
    out = []
    # Split off string literals so that nothing inside them is rewritten.
    for i, part in enumerate(re.split(r'("(?:[^"]|"")*")', text)):
        if i % 2:
            out.append(part)
            continue
        part = SHEET_PREFIX.sub(lambda m: m.group(1).strip("'").replace("''", "'") + "!", part)
        part = part.replace(";", ",")
        part = REFERENCE.sub(lambda m: "#REF!" if "#REF!" in m.group(0) else m.group(0), part)
        out.append(part)
    return "".join(out)


def cell_entry(doc, cell):
    kind = cell.getType().value
    formats = doc.NumberFormats
    is_logical = formats.getByKey(cell.NumberFormat).Type & LOGICAL
    if kind == "TEXT":
        return {"formula": "", "value": cell.getString()}
    if kind == "VALUE":
        value = cell.getValue()
        return {"formula": "", "value": ("TRUE" if value else "FALSE") if is_logical else number(value)}
    formula = cell.getFormula()
    # LibreOffice loads a boolean constant as the formula TRUE() or FALSE().
    if formula in ("=TRUE()", "=FALSE()"):
        return {"formula": "", "value": formula[1:-2]}
    if formula.startswith("{=") and formula.endswith("}"):
        formula = "{=" + plain_formula(formula[2:-1]) + "}"
    else:
        formula = plain_formula(formula[1:])
    if cell.getError():
        value = cell.getString()
    elif cell.FormulaResultType2 == RESULT_STRING:
        value = cell.getString()
    elif is_logical:
        value = "TRUE" if cell.getValue() else "FALSE"
    else:
        value = number(cell.getValue())
    return {"formula": formula, "value": value}


def dump_sheet(doc, sheet):
    cells = {}
    merges = set()
    found = sheet.queryContentCells(CONTENT).getCells().createEnumeration()
    while found.hasMoreElements():
        cell = found.nextElement()
        at = cell.getCellAddress()
        cells[address(at.Row, at.Column)] = cell_entry(doc, cell)
    # Merged areas may hold no content beyond their first cell: scan the whole used area.
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    end = cursor.getRangeAddress()
    for row in range(end.EndRow + 1):
        for column in range(end.EndColumn + 1):
            area = sheet.createCursorByRange(sheet.getCellByPosition(column, row))
            area.collapseToMergedArea()
            a = area.getRangeAddress()
            if (a.StartRow, a.StartColumn) == (row, column) and (a.EndRow, a.EndColumn) != (row, column):
                merges.add("%s:%s" % (address(a.StartRow, a.StartColumn), address(a.EndRow, a.EndColumn)))
    return {"name": sheet.Name, "cells": cells, "merges": sorted(merges)}


def dump_names(doc):
    def entry(name, sheet):
        # Excel's built-in names (Print_Area, ...) are held as Excel_BuiltIn_Print_Area.
        text = name.Name[len("Excel_BuiltIn_"):] if name.Name.startswith("Excel_BuiltIn_") else name.Name
        return {"name": text, "sheet": sheet, "formula": plain_formula(name.getContent())}
    names = [entry(name, 0) for name in doc.NamedRanges]
    for index, sheet in enumerate(doc.Sheets):
        names += [entry(name, index + 1) for name in sheet.NamedRanges]
    return sorted(names, key=lambda n: (n["sheet"], n["name"]))


def run(office, scratch, path, first, last):
    # A copy is loaded, so that no lock file is left next to the fixture if the office dies.
    copy = os.path.join(scratch, "%d_%s" % (len(os.listdir(scratch)), os.path.basename(path)))
    shutil.copyfile(path, copy)
    # Loaded with a view: only then does the document keep the tab it was saved on as its active sheet.
    doc = office.desktop.loadComponentFromURL(uno.systemPathToFileUrl(copy), "_blank", 0, ())
    if doc is None:
        raise RuntimeError("LibreOffice could not load " + path)
    try:
        sheet = doc.CurrentController.ActiveSheet
        result = {"sheet": sheet.Name}
        try:
            sheet.Columns.removeByIndex(first - 1, last - first + 1)
        except Exception as refused:  # e.g. cutting an array formula's range
            result["refused"] = str(refused.__class__.__name__)
            return result
        doc.calculateAll()
        result["sheets"] = [dump_sheet(doc, s) for s in doc.Sheets]
        result["names"] = dump_names(doc)
        return result
    finally:
        doc.close(True)


def main():
    if len(sys.argv) < 5 or (len(sys.argv) - 2) % 3:
        sys.exit("usage: lo_xls_delete_dump.py OUT.json IN FIRST LAST [IN FIRST LAST ...]")
    jobs = sys.argv[2:]
    results = []
    with Office() as office, tempfile.TemporaryDirectory() as scratch:
        for i in range(0, len(jobs), 3):
            results.append(run(office, scratch, jobs[i], int(jobs[i + 1]), int(jobs[i + 2])))
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        json.dump(results, out, indent=1, ensure_ascii=False)


if __name__ == "__main__":
    main()
