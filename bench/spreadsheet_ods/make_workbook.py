#!/usr/bin/python3
"""Writes a ROWS x COLS .ods as LibreOffice writes one: numbers, text and a formula column, runs of
equal cells, styled columns. usage: make_workbook.py OUT.ods [ROWS] [COLS]"""
import sys
import zipfile

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
      'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" '
      'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"')


def cell(r, c):
    if c == 0:
        return (f'<table:table-cell office:value-type="string" calcext:value-type="string">'
                f'<text:p>row {r}</text:p></table:table-cell>')
    if c == 5:
        return (f'<table:table-cell table:formula="of:=[.B{r}]+[.C{r}]*2" office:value-type="float" '
                f'office:value="{r * 3}" calcext:value-type="float"><text:p>{r * 3}</text:p></table:table-cell>')
    v = r * 7 + c
    return (f'<table:table-cell office:value-type="float" office:value="{v}" calcext:value-type="float">'
            f'<text:p>{v}</text:p></table:table-cell>')


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    cols = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><manifest:manifest {NS} manifest:version="1.3">'
                   '<manifest:file-entry manifest:full-path="/" manifest:version="1.3" '
                   'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                   '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                   '</manifest:manifest>')
        with z.open("content.xml", "w", force_zip64=True) as f:
            f.write((f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {NS} office:version="1.3">'
                     '<office:automatic-styles><style:style style:name="co1" style:family="table-column">'
                     '<style:table-column-properties style:column-width="0.889in"/></style:style>'
                     '</office:automatic-styles><office:body><office:spreadsheet>'
                     '<table:table table:name="Data" table:print-ranges="Data.A1:Data.T100">'
                     f'<table:table-column table:style-name="co1" table:number-columns-repeated="{cols}" '
                     'table:default-cell-style-name="Default"/>').encode())
            for r in range(1, rows + 1):
                line = "<table:table-row>" + "".join(cell(r, c) for c in range(cols)) + "</table:table-row>"
                f.write(line.encode())
            f.write(('</table:table><table:named-expressions><table:named-range table:name="Block" '
                     'table:base-cell-address="$Data.$A$1" table:cell-range-address="$Data.$B$1:.$E$100"/>'
                     '</table:named-expressions></office:spreadsheet></office:body></office:document-content>')
                    .encode())


if __name__ == "__main__":
    main()
