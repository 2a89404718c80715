// Path questions and path reshaping shared by the whole program.
#include "core/paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace core {
namespace {

// stat() of a path, or nothing; a name holding a NUL byte names no file, whatever its prefix names.
std::optional<struct stat> StatOf(std::string_view path) noexcept {
  try {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string name(path);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return std::nullopt;
    return st;
  } catch (...) {
    return std::nullopt;
  }
}

// Replaces each pair of adjacent separators by one, pairs taken left to right without overlap.
std::string CollapsePairs(std::string_view text, char separator) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) ++i;
  }
  return out;
}

// A leading run of separators becomes `lead`, the rest has its pairs collapsed.
std::string FixSeparators(std::string_view path, char separator, std::string_view lead) {
  if (path.empty()) return {};
  if (path.front() != separator) return CollapsePairs(path, separator);
  std::size_t first = path.find_first_not_of(separator);
  std::string out(lead);
  if (first != std::string_view::npos) out += CollapsePairs(path.substr(first), separator);
  return out;
}

}  // namespace

bool FileExists(std::string_view path) { return StatOf(path).has_value(); }

bool IsFolder(std::string_view path) {
  auto st = StatOf(path);
  return st && S_ISDIR(st->st_mode);
}

std::string GetFileNameWith(std::string_view path, char separator) {
  std::size_t last = path.rfind(separator);
  if (last == std::string_view::npos) return std::string(path);
  return std::string(path.substr(last + 1));
}

std::string GetFileName(std::string_view path) { return GetFileNameWith(path, kSeparator); }

std::string FolderOf(std::string_view path) {
  const std::size_t last = path.rfind(kSeparator);
  if (last == std::string_view::npos) return {};
  return std::string(path.substr(0, last == 0 ? 1 : last));
}

std::string FixSeparatorsWindows(std::string_view path) { return FixSeparators(path, '\\', "\\\\"); }

std::string FixSeparatorsPosix(std::string_view path) { return FixSeparators(path, '/', "/"); }

std::string FixBackslashes(std::string_view path) {
  if constexpr (kSeparator == '\\') {
    return FixSeparatorsWindows(path);
  } else {
    return FixSeparatorsPosix(path);
  }
}

std::string ExpandHomeWith(std::string_view typed, std::string_view home) {
  if (home.empty() || !typed.starts_with('~') || (typed.size() > 1 && typed[1] != kSeparator))
    return std::string(typed);
  std::string expanded(home);
  // "~/" on a home of "/" must not give "//".
  if (typed.size() > 1 && expanded.ends_with(kSeparator)) expanded.pop_back();
  expanded += typed.substr(1);
  return expanded;
}

std::string ExpandHome(std::string_view typed) {
  const char* home = std::getenv("HOME");
  return ExpandHomeWith(typed, home ? std::string_view(home) : std::string_view());
}

std::string OutputPathFor(const core::OutputChoice& output, std::string_view input_path) {
  if (output.SaveToFolder()) {
    std::string joined = output.FolderText();
    joined += kSeparator;
    joined += GetFileName(input_path);
    return FixBackslashes(joined);
  }
  if (output.SaveInPlace()) return std::string(input_path);
  return {};
}

}  // namespace core
