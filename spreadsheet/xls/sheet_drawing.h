// A worksheet's OfficeArt drawing (its MSODRAWING records joined): finding its shapes and removing some whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

struct DrawingShape {
  std::size_t begin = 0;  // of its container's header, within the drawing
  std::size_t end = 0;
  std::uint32_t id = 0;    // shape id (spid)
  bool group = false;      // a group of shapes, whose members have objects of their own
  bool patriarch = false;  // the drawing's own top group, never removed
  // Client anchor, when the shape has one: flags and the columns of its corners (0-based).
  std::optional<std::uint16_t> anchor_flags;
  int left_column = 0, right_column = 0, top_row = 0;
};

// Which CONTINUE records of a sheet carry drawing data: besides those after an MSODRAWING,
// writers continue the drawing after an OBJ, and after a TXO once its text and formatting runs
// are complete.
class DrawingContinues {
 public:
  // Fed every record at the sheet's own level, in order, and the EOF that ends an embedded
  // chart's substream; true for a CONTINUE of drawing data.
  bool IsDrawing(std::uint16_t type, ByteView body);

 private:
  std::uint16_t previous_ = 0;
  std::size_t text_left_ = 0;  // characters
  std::size_t runs_left_ = 0;  // bytes
};

class SheetDrawing {
 public:
  // Reads the container structure. A drawing whose containers do not nest within their stated
  // lengths is not sound: it offers no shapes, and nothing in it is removed.
  explicit SheetDrawing(Bytes data);

  bool sound() const { return sound_; }
  const std::vector<DrawingShape>& shapes() const { return shapes_; }
  MutableBytes bytes() { return data_; }
  std::size_t size() const { return data_.size(); }

  // The top-level shape whose bytes hold `offset`.
  std::optional<std::size_t> ShapeAt(std::size_t offset) const;

  // Removes the given top-level shapes (indices into shapes()), with the solver rules that name
  // them, and shrinks the enclosing containers and the drawing's shape count to match. Returns
  // how many shapes went.
  std::size_t Remove(const std::vector<std::size_t>& shapes);

  // What remains of the drawing's bytes [begin, end) after the removals.
  Bytes Kept(std::size_t begin, std::size_t end) const;

 private:
  struct Rule {
    std::size_t begin, end;
    std::vector<std::uint32_t> shape_ids;
  };
  void Parse();

  Bytes data_;
  bool sound_ = false;
  std::size_t drawing_at_ = 0, fdg_at_ = 0, group_at_ = 0, solver_at_ = 0;
  bool has_fdg_ = false, has_solver_ = false;
  std::vector<DrawingShape> shapes_;
  std::vector<Rule> rules_;
  std::vector<std::pair<std::size_t, std::size_t>> removed_;  // sorted byte ranges
};

}  // namespace spreadsheet::xls
