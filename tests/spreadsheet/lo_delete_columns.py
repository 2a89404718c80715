#!/usr/bin/python3
# Has LibreOffice delete columns FIRST..LAST (1-based) of the active sheet of IN and save OUT as XLSX.
# Usage: lo_delete_columns.py IN OUT FIRST LAST
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "xlsx"))
from lo_session import Office

src, dst, first, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with Office() as office:
    doc = office.load(src)
    sheet = doc.CurrentController.ActiveSheet
    sheet.Columns.removeByIndex(first - 1, last - first + 1)
    office.save_xlsx(doc, dst)
    doc.close(True)
