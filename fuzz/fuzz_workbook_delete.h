// The shared body of the two workbook harnesses: open, delete columns of the active sheet, write, reopen.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "core/error.h"
#include "fuzz_temp_file.h"
#include "spreadsheet/backend.h"

namespace fuzz {

using Opener = std::unique_ptr<spreadsheet::WorkbookBackend> (*)(const std::string&);

// The columns come from the input's length, so every input stays a whole, unprefixed workbook
// that the seeds' structure survives in. A refusal or an error report is a correct outcome; a
// result that the backend wrote but cannot open again is a finding.
inline void DeleteAndReopen(Opener open, const std::uint8_t* data, std::size_t size, const char* extension) {
  const std::string input = ScratchPath(std::string("in.") + extension);
  const std::string output = ScratchPath(std::string("out.") + extension);
  WriteBytes(input, data, size);
  const int first = 1 + static_cast<int>(size % 4);
  const int last = first + static_cast<int>((size / 4) % 3);
  std::unique_ptr<spreadsheet::WorkbookBackend> book;
  try {
    book = open(input);
    book->DeleteColumns(book->ActiveSheetIndex(), first, last);
    std::remove(output.c_str());
    book->WriteTo(output);
  } catch (const std::exception&) {
    return;
  }
  try {
    auto reopened = open(output);
    if (reopened->SheetCount() != book->SheetCount()) {
      std::fprintf(stderr, "the written workbook has %d sheets, not %d\n", reopened->SheetCount(), book->SheetCount());
      std::abort();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the written workbook does not open again: %s\n", e.what());
    std::abort();
  }
}

}  // namespace fuzz
