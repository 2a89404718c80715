#!/usr/bin/python3
"""LibreOffice headless deleting one column of the active sheet and saving in the format OUT names
(.xls or .ods), start-up included; the benchmarks time it beside our engine.
usage: lo_delete_column.py IN OUT COLUMN"""
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue

# LibreOffice's export filter for each result extension.
FILTERS = {".xls": "MS Excel 97", ".ods": "calc8"}


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def main():
    source, target, column = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
    with tempfile.TemporaryDirectory() as tmp:
        pipe = "pellarine_bench_%d" % os.getpid()
        office = subprocess.Popen(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + tmp,
                                   "--accept=pipe,name=%s;urp;" % pipe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            for _ in range(600):
                try:
                    context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                    break
                except Exception:
                    time.sleep(0.1)
            desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (prop("Hidden", True),))
            sheet = doc.getCurrentController().getActiveSheet()
            sheet.getColumns().removeByIndex(column - 1, 1)
            doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", FILTERS[os.path.splitext(target)[1].lower()]),))
            doc.close(True)
            try:
                desktop.terminate()
            except Exception:
                pass
        finally:
            office.wait(timeout=60)


if __name__ == "__main__":
    main()
