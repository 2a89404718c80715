// Small hand-built BIFF8 streams and compound files for the XLS tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls::testing {

Bytes Le16(int value);
Bytes Le32(std::uint32_t value);
Bytes Cat(std::initializer_list<Bytes> parts);

// One record: header and body.
Bytes Record(std::uint16_t type, const Bytes& body);

// A workbook stream: globals (BOF, WINDOW1 with the active tab, one BOUNDSHEET per sheet, EOF),
// then each sheet as BOF + the given records + EOF, with BOUNDSHEET positions filled in.
Bytes BuildStream(const std::vector<Bytes>& sheet_records, int active = 0, const Bytes& extra_globals = {});

// A compound file at `path` holding the given root streams.
void WriteCompoundFile(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& streams);

}  // namespace spreadsheet::xls::testing
