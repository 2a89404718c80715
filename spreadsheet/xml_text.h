// XML text both backends write and read: escaping, and resolving entity and character references.
#pragma once

#include <string>
#include <string_view>

namespace spreadsheet {

// Escapes '&', '<' and '>', as element content needs; quotes stay as they are.
std::string EscapeXml(std::string_view text);
// The same, appended to `out`.
void AppendEscapedXml(std::string& out, std::string_view text);
// Escapes for an attribute value: also both quotes.
std::string EscapeXmlAttribute(std::string_view text);

// Resolves the five predefined entities and decimal or hexadecimal character references; any
// other '&' stays as it is.
std::string UnescapeXml(std::string_view text);

}  // namespace spreadsheet
