// The OLE2 compound file around a workbook, read and written through libgsf.
#include "spreadsheet/xls/ole_container.h"

#include <gsf/gsf.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/error.h"

namespace spreadsheet::xls {

namespace {

// A stream this large is no workbook we can edit in memory.
constexpr gsf_off_t kMaxWorkbookStream = gsf_off_t{1} << 30;
// Bounds the recursion of CopyStorage: the root is depth 0, so a storage nested more than 64
// levels below it throws rather than recursing further.
constexpr int kMaxStorageDepth = 64;

// Deleter for GPtr: releases the reference a gsf constructor handed over, and std::unique_ptr
// never calls it for null.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Frees a GError once its message has been read, including one taken over by reset.
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Falls back to fixed text when gsf reported no error, or one without a message.
std::string Describe(const GError* error) { return error && error->message ? error->message : "unknown error"; }

// The error_code overloads never throw, so a path whose existence cannot be checked reads as
// missing. A file gsf cannot parse as OLE2 gets one message whatever gsf said.
GPtr<GsfInfile> OpenCompoundFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw core::Error("The workbook file does not exist: " + path);
  if (std::filesystem::is_directory(path, ec)) throw core::Error("The path is a folder, not a workbook: " + path);
  GError* raw = nullptr;
  GPtr<GsfInput> input(gsf_input_stdio_new(path.c_str(), &raw));
  ErrorPtr error(raw);
  if (!input) throw core::Error("The workbook cannot be read: " + Describe(error.get()));
  // Start the second call from null; `error` still owns the first error until the reset below
  // frees it.
  raw = nullptr;
  GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &raw));
  error.reset(raw);
  if (!ole) {
    throw core::Error("The file is not an Excel 97-2003 workbook: it is not an OLE2 compound document.");
  }
  return ole;
}

// Compares byte by byte through the current locale's tolower, after a cast to unsigned char, so
// bytes above 0x7F are valid arguments.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Writers differ in the case of stream names; the format compares them without case.
GPtr<GsfInput> Child(GsfInfile* storage, std::string_view name) {
  // Children are scanned in index order and the first name matching without case wins; null when
  // none matches.
  const int count = gsf_infile_num_children(storage);
  for (int i = 0; i < count; ++i) {
    const char* child = gsf_infile_name_by_index(storage, i);
    if (child && SameName(child, name)) return GPtr<GsfInput>(gsf_infile_child_by_index(storage, i));
  }
  return nullptr;
}

// Copies in chunks of at most 65536 bytes (1 << 16), reading from the input's current position; a
// failed read or write throws at once.
void CopyData(GsfInput* in, GsfOutput* out) {
  gsf_off_t remaining = gsf_input_size(in);
  while (remaining > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<gsf_off_t>(remaining, 1 << 16));
    const guint8* data = gsf_input_read(in, chunk, nullptr);
    if (!data) throw core::Error("A stream of the workbook file cannot be read.");
    if (!gsf_output_write(out, chunk, data)) throw core::Error("The workbook cannot be written.");
    remaining -= static_cast<gsf_off_t>(chunk);
  }
}

// Sets the class id only when the input is an MSOLE infile that reports one.
void CopyClassId(GsfInfile* in, GsfOutfile* out) {
  guint8 clsid[16] = {};
  if (GSF_IS_INFILE_MSOLE(in) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), clsid)) {
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), clsid);
  }
}

// Children are recreated under their own names in index order. Storages recurse, the root's
// "Workbook" stream takes `workbook`, and every other stream is copied byte for byte. Each target
// is closed before the next child is opened.
void CopyStorage(GsfInfile* in, GsfOutfile* out, ByteView workbook, int depth) {
  if (depth > kMaxStorageDepth) throw core::Error("The workbook file's storages are nested too deeply.");
  CopyClassId(in, out);
  const int count = gsf_infile_num_children(in);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(in, i);
    GPtr<GsfInput> child(gsf_infile_child_by_index(in, i));
    if (!name || !child) throw core::Error("A stream of the workbook file cannot be read.");
    // A stream answers a negative child count, so only a real storage recurses.
    const bool is_storage = GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
    GPtr<GsfOutput> target(gsf_outfile_new_child(out, name, is_storage));
    if (!target) throw core::Error("The workbook cannot be written.");
    if (is_storage) {
      CopyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(target.get()), workbook, depth + 1);
    } else if (depth == 0 && SameName(name, "Workbook")) {
      if (!workbook.empty() && !gsf_output_write(target.get(), workbook.size(), workbook.data())) {
        throw core::Error("The workbook cannot be written.");
      }
    } else {
      CopyData(child.get(), target.get());
    }
    if (!gsf_output_close(target.get())) throw core::Error("The workbook cannot be written.");
  }
}

}  // namespace

// gsf_init runs once per process through the function-local static. Any file that cannot be opened
// or parsed answers false rather than throwing.
bool HoldsEncryptedPackage(const std::string& path) {
  static const bool initialised = [] {
    gsf_init();
    return true;
  }();
  (void)initialised;
  GError* raw = nullptr;
  GPtr<GsfInput> input(gsf_input_stdio_new(path.c_str(), &raw));
  ErrorPtr error(raw);
  if (!input) return false;
  raw = nullptr;
  GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &raw));
  error.reset(raw);
  if (!ole) return false;
  // Looked up by exact name, unlike Child; the child found is released at once.
  for (const char* name : {"EncryptedPackage", "EncryptionInfo"}) {
    if (GPtr<GsfInput>(gsf_infile_child_by_name(ole.get(), name))) return true;
  }
  return false;
}

Bytes ReadWorkbookStream(const std::string& path) {
  GPtr<GsfInfile> ole = OpenCompoundFile(path);
  GPtr<GsfInput> stream = Child(ole.get(), "Workbook");
  // "Book" is checked only when "Workbook" is absent, so a file with both streams is read
  // normally.
  if (!stream) {
    if (GPtr<GsfInput> old = Child(ole.get(), "Book")) {
      throw core::Error("Excel 5.0/95 workbooks are not supported; save it as an Excel 97-2003 workbook.");
    }
    throw core::Error("The file is an OLE2 compound document without a workbook (no Workbook stream).");
  }
  const gsf_off_t size = gsf_input_size(stream.get());
  // Sizes above 1 GiB (1 << 30), or negative ones, are refused before any allocation. An empty
  // stream gives empty bytes without a read.
  if (size < 0 || size > kMaxWorkbookStream) throw core::Error("The workbook stream is too large to edit.");
  Bytes bytes(static_cast<std::size_t>(size));
  if (size > 0 && !gsf_input_read(stream.get(), bytes.size(), bytes.data())) {
    throw core::Error("The workbook is damaged: its Workbook stream cannot be read.");
  }
  return bytes;
}

// Why writing failed, in the system's words where the file output recorded them.
std::string WriteFailure(GsfOutput* out, GsfOutput* sink, const std::string& target) {
  // `out` is asked before `sink`, and the first non-empty message wins. The "Cannot write" prefix
  // marks a system message, which the caller tests for.
  for (GsfOutput* output : {out, sink}) {
    const GError* error = output ? gsf_output_error(output) : nullptr;
    if (error && error->message && *error->message) return "Cannot write '" + target + "': " + error->message;
  }
  return "The workbook cannot be written to " + target + ".";
}

// The source is opened before the target is created, so a bad source throws before the target is
// touched.
void WriteCompoundFileWithWorkbook(const std::string& source, const std::string& target, ByteView workbook) {
  GPtr<GsfInfile> in = OpenCompoundFile(source);
  GError* raw = nullptr;
  GPtr<GsfOutput> sink(gsf_output_stdio_new(target.c_str(), &raw));
  ErrorPtr error(raw);
  if (!sink) throw core::Error("The workbook cannot be written to " + target + ": " + Describe(error.get()));
  GPtr<GsfOutfile> out(gsf_outfile_msole_new(sink.get()));
  if (!out) throw core::Error("The workbook cannot be written to " + target + ".");
  try {
    CopyStorage(in.get(), out.get(), workbook, 0);
  } catch (const core::Error&) {
    // Taken before the sink's error is set; otherwise WriteFailure would find the "abandoned"
    // message.
    std::string failure = WriteFailure(GSF_OUTPUT(out.get()), sink.get(), target);
    // An output in error is discarded on close instead of replacing the target.
    gsf_output_set_error(sink.get(), 0, "abandoned");
    // A system message replaces the thrown error; otherwise the original is rethrown with its own
    // text.
    if (failure.starts_with("Cannot write")) throw core::Error(failure);
    throw;
  } catch (...) {
    gsf_output_set_error(sink.get(), 0, "abandoned");
    throw;
  }
  // `out` closes first so its data is flushed into `sink`. `sink` may already be closed by then,
  // and then it counts as closed without a second close.
  const bool closed = gsf_output_close(GSF_OUTPUT(out.get()));
  const bool sink_closed = gsf_output_is_closed(sink.get()) || gsf_output_close(sink.get());
  if (!closed || !sink_closed) throw core::Error(WriteFailure(GSF_OUTPUT(out.get()), sink.get(), target));
}

}  // namespace spreadsheet::xls
