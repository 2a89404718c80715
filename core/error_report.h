// Composes the text of the common error report box.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Where users send screenshots of error reports.
inline constexpr std::string_view kSupportEmail = "support@vornask.example";

// The product part named in report locations; the folder scan reports under its own.
inline constexpr std::string_view kProjectPrefix = "Pellarine2021/08/31.";

// description CR LF "in " prefix location " " "at line " step CR CR
// "Please email screenshot of this message to " address.
std::string ComposeErrorReport(std::string_view description, std::string_view location, int step,
                               std::string_view project_prefix = kProjectPrefix);

}  // namespace core
