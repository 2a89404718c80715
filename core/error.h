// The exception type a failing step throws; its text becomes the report's description.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a failed system call on a file becomes in error reports: what failed, the path, and the
// system's own words for why ("Cannot write 'a.csv': No space left on device").
std::string DescribeFileError(std::string_view what, std::string_view path, int error_number);

}  // namespace core
