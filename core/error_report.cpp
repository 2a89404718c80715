// Composes the text of the common error report box.
#include "core/error_report.h"

#include <cstring>

#include "core/error.h"

namespace core {

std::string ComposeErrorReport(std::string_view description, std::string_view location, int step,
                               std::string_view project_prefix) {
  std::string text;
  text.reserve(description.size() + location.size() + 128);
  text.append(description);
  text.append("\r\n");
  text.append("in ");
  text.append(project_prefix);
  text.append(location);
  text.append(" ");
  text.append("at line ");
  text.append(std::to_string(step));
  text.append("\r\r");
  text.append("Please email screenshot of this message to ");
  text.append(kSupportEmail);
  return text;
}

}  // namespace core

namespace core {

std::string DescribeFileError(std::string_view what, std::string_view path, int error_number) {
  std::string text(what);
  text += " '";
  text += path;
  text += "': ";
  text += std::strerror(error_number);
  return text;
}

}  // namespace core
