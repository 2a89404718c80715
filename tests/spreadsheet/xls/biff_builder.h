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

// An OfficeArt record: header (version 0xF marks a container) and body.
Bytes Art(std::uint16_t type, const Bytes& body, int instance = 0, int version = 0);
Bytes ArtContainer(std::uint16_t type, const Bytes& children, int instance = 0);

// A comment shape as Excel writes it: the shape container's bytes up to its client data (which
// its OBJ follows) and its text box (which its TXO follows). Anchored on `column`, moving and
// sizing with cells when `flags` is 0.
struct ArtShape {
  Bytes head, text_box;
};
ArtShape CommentShape(std::uint32_t shape_id, int column, int flags = 3);

// The headers that open a sheet's drawing: the drawing container (sized for the top group,
// `shape_bytes` of shapes after the group's own shape, then `solver_bytes` of solver container)
// with its shape count, and the top group with its own shape.
Bytes DrawingStart(std::size_t shape_count, std::size_t shape_bytes, std::size_t solver_bytes);
// A solver container of callout rules, one per shape id.
Bytes CalloutRules(const std::vector<std::uint32_t>& shape_ids);

// A compound file at `path` holding the given root streams.
void WriteCompoundFile(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& streams);

}  // namespace spreadsheet::xls::testing
