// Relationships and content types of an OPC package.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/xlsx/package.h"

namespace spreadsheet::xlsx {

struct Relationship {
  std::string id;
  std::string type;    // full type URI
  std::string target;  // resolved part name inside the package; empty for external targets
  bool external = false;
  // True when the type URI ends with "/" + kind (so transitional and strict URIs both match).
  bool Is(std::string_view kind) const;
};

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" (the package) -> "_rels/.rels".
std::string RelationshipsPartOf(std::string_view source_part);

// Resolves a relationship target against its source part. Targets that climb above the
// package root are refused (empty result): part names never leave the package.
std::string ResolveTarget(std::string_view source_part, std::string_view target);

// The relationships of a part; none when it has no relationships part.
std::vector<Relationship> ReadRelationships(const Package& package, std::string_view source_part);

// Drops the relationships of `source_part` whose target is `target_part`.
void RemoveRelationshipsTo(Package& package, std::string_view source_part, std::string_view target_part);

// The content type of a part from [Content_Types].xml (override, else default by extension).
std::string ContentTypeOf(const Package& package, std::string_view part);

// Removes a part together with its content-type override.
void RemovePart(Package& package, std::string_view part);

}  // namespace spreadsheet::xlsx
