#!/usr/bin/python3
"""Writes the 60,000 x 20 benchmark workbook: numbers, shared strings and a column of formulas,
described with openpyxl and saved as .xls by LibreOffice. usage: make_workbook.py OUT.xls"""
import os
import subprocess
import sys
import tempfile

from openpyxl import Workbook

ROWS, COLS = 60000, 20


def main():
    target = os.path.abspath(sys.argv[1])
    wb = Workbook(write_only=True)
    ws = wb.create_sheet("Data")
    for r in range(1, ROWS + 1):
        row = []
        for c in range(1, COLS + 1):
            if c == 5:
                row.append(f"item {r % 997}")
            elif c == 20:
                row.append(f"=A{r}+C{r}")
            else:
                row.append(r * 100 + c + (0.5 if c % 3 == 0 else 0))
        ws.append(row)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "bench.xlsx")
        wb.save(source)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls", "--outdir", tmp, source], check=True, stdout=subprocess.DEVNULL)
        os.replace(os.path.join(tmp, "bench.xls"), target)


if __name__ == "__main__":
    main()
