// The OLE2 compound file around a workbook: reading its Workbook stream, writing a copy with a new one.
#pragma once

#include <string>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

// True for a compound file that holds an encrypted OOXML package (what a password-protected
// .xlsx is) rather than a workbook stream.
bool HoldsEncryptedPackage(const std::string& path);

// The bytes of the root "Workbook" stream. Throws core::Error saying what the file is when it is
// missing, not a compound file, an Excel 5.0/95 workbook (a "Book" stream only) or too large.
Bytes ReadWorkbookStream(const std::string& path);

// Writes a compound file at `target` holding every stream and storage of `source`, with their
// class ids, except that the root "Workbook" stream is replaced by `workbook`.
void WriteCompoundFileWithWorkbook(const std::string& source, const std::string& target, ByteView workbook);

}  // namespace spreadsheet::xls
