// Small hand-built BIFF8 streams and compound files for the XLS tests.
#include "biff_builder.h"

#include <gsf/gsf.h>

#include <stdexcept>

namespace spreadsheet::xls::testing {

Bytes Le16(int value) { return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}; }
Bytes Le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Record(std::uint16_t type, const Bytes& body) {
  return Cat({Le16(type), Le16(static_cast<int>(body.size())), body});
}

Bytes BuildStream(const std::vector<Bytes>& sheet_records, int active, const Bytes& extra_globals) {
  const Bytes bof_globals = Record(rt::kBof, Cat({Le16(0x0600), Le16(0x0005), Le32(0), Le32(0), Le32(0)}));
  const Bytes window =
      Record(rt::kWindow1,
             Cat({Le16(0), Le16(0), Le16(1000), Le16(1000), Le16(0x38), Le16(active), Le16(0), Le16(1), Le16(600)}));
  std::vector<Bytes> boundsheets;
  for (std::size_t i = 0; i < sheet_records.size(); ++i) {
    const std::string name = "Sheet" + std::to_string(i + 1);
    Bytes body = Cat({Le32(0), Bytes{0, 0}, Bytes{static_cast<std::uint8_t>(name.size()), 0}});
    body.insert(body.end(), name.begin(), name.end());
    boundsheets.push_back(Record(rt::kBoundSheet, body));
  }
  Bytes stream = Cat({bof_globals, window, extra_globals});
  std::vector<std::size_t> boundsheet_at;
  for (const Bytes& record : boundsheets) {
    boundsheet_at.push_back(stream.size());
    stream.insert(stream.end(), record.begin(), record.end());
  }
  const Bytes eof = Record(rt::kEof, {});
  stream.insert(stream.end(), eof.begin(), eof.end());
  const Bytes bof_sheet = Record(rt::kBof, Cat({Le16(0x0600), Le16(0x0010), Le32(0), Le32(0), Le32(0)}));
  for (std::size_t i = 0; i < sheet_records.size(); ++i) {
    const Bytes position = Le32(static_cast<std::uint32_t>(stream.size()));
    std::copy(position.begin(), position.end(), stream.begin() + static_cast<std::ptrdiff_t>(boundsheet_at[i] + 4));
    stream.insert(stream.end(), bof_sheet.begin(), bof_sheet.end());
    stream.insert(stream.end(), sheet_records[i].begin(), sheet_records[i].end());
    stream.insert(stream.end(), eof.begin(), eof.end());
  }
  return stream;
}

Bytes Art(std::uint16_t type, const Bytes& body, int instance, int version) {
  return Cat({Le16((instance << 4) | version), Le16(type), Le32(static_cast<std::uint32_t>(body.size())), body});
}
Bytes ArtContainer(std::uint16_t type, const Bytes& children, int instance) {
  return Art(type, children, instance, 0xF);
}

ArtShape CommentShape(std::uint32_t shape_id, int column, int flags) {
  const Bytes atoms = Cat({
      Art(0xF00A, Cat({Le32(shape_id), Le32(0x0A00)}), 202, 2),  // text box shape
      Art(0xF010,
          Cat({Le16(flags), Le16(column), Le16(0), Le16(1), Le16(0), Le16(column), Le16(512), Le16(3), Le16(0)})),
      Art(0xF011, {}),
  });
  const Bytes text_box = Art(0xF00D, {});
  const Bytes header =
      Cat({Le16(0x000F), Le16(0xF004), Le32(static_cast<std::uint32_t>(atoms.size() + text_box.size()))});
  return {Cat({header, atoms}), text_box};
}

Bytes DrawingStart(std::size_t shape_count, std::size_t shape_bytes, std::size_t solver_bytes) {
  const Bytes top_shape =
      ArtContainer(0xF004, Cat({Art(0xF009, Bytes(16, 0), 0, 1), Art(0xF00A, Cat({Le32(0x400), Le32(5)}), 0, 2)}));
  const Bytes drawing_atom = Art(
      0xF008,
      Cat({Le32(static_cast<std::uint32_t>(shape_count + 1)), Le32(0x400 + static_cast<std::uint32_t>(shape_count))}),
      1);
  const std::size_t group_length = top_shape.size() + shape_bytes;
  const std::size_t drawing_length = drawing_atom.size() + 8 + group_length + solver_bytes;
  return Cat({Le16(0x000F), Le16(0xF002), Le32(static_cast<std::uint32_t>(drawing_length)), drawing_atom, Le16(0x000F),
              Le16(0xF003), Le32(static_cast<std::uint32_t>(group_length)), top_shape});
}

Bytes CalloutRules(const std::vector<std::uint32_t>& shape_ids) {
  Bytes rules;
  std::uint32_t rule_id = 1;
  for (std::uint32_t id : shape_ids) rules = Cat({rules, Art(0xF017, Cat({Le32(rule_id++), Le32(id)}))});
  return ArtContainer(0xF005, rules, static_cast<int>(shape_ids.size()));
}

void WriteCompoundFile(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& streams) {
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), nullptr);
  if (!sink) throw std::runtime_error("cannot create " + path);
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  for (const auto& [name, data] : streams) {
    GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
    gsf_output_write(child, data.size(), data.data());
    gsf_output_close(child);
    g_object_unref(child);
  }
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  gsf_output_close(sink);
  g_object_unref(sink);
}

}  // namespace spreadsheet::xls::testing
