#!/usr/bin/env python3
# Writes an XLSX workbook of ROWS x 20 columns: numbers, shared strings and a column of formulas.
# Usage: make_big_workbook.py OUT.xlsx [ROWS]
import sys
import zipfile

out = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
COLS = 20
letters = [chr(ord("A") + i) for i in range(COLS)]
strings = ["item %d" % i for i in range(1000)]

def sheet():
    yield ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
           'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
           '<dimension ref="A1:%s%d"/><sheetData>' % (letters[-1], rows))
    for r in range(1, rows + 1):
        cells = []
        for c, L in enumerate(letters):
            if c == 1 or c == 7:      # shared strings
                cells.append('<c r="%s%d" t="s"><v>%d</v></c>' % (L, r, (r + c) % len(strings)))
            elif c == COLS - 1:       # formulas reaching across the deleted column
                cells.append('<c r="%s%d"><f>A%d+D%d*E%d</f><v>0</v></c>' % (L, r, r, r, r))
            else:
                cells.append('<c r="%s%d"><v>%d.%d</v></c>' % (L, r, r * (c + 1), c))
        yield '<row r="%d" spans="1:%d">%s</row>' % (r, COLS, "".join(cells))
    yield '</sheetData></worksheet>'

with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml",
               '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/>'
               '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
               '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
               '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
               '</Types>')
    z.writestr("_rels/.rels",
               '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
               '</Relationships>')
    z.writestr("xl/workbook.xml",
               '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
               'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
               '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
               '</Relationships>')
    z.writestr("xl/sharedStrings.xml",
               '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
               % (len(strings), len(strings), "".join("<si><t>%s</t></si>" % s for s in strings)))
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
        buf = []
        for chunk in sheet():
            buf.append(chunk)
            if len(buf) > 2000:
                f.write("".join(buf).encode())
                buf = []
        f.write("".join(buf).encode())
