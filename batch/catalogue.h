// The 28 delete options, in selector order.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace batch {

inline constexpr int kOptionCount = 28;

// Display texts, index = selector index = the stored "Combo" value.
const std::array<std::string_view, kOptionCount>& OptionTexts();

// The index of an exact display text, or nullopt.
std::optional<int> OptionIndex(std::string_view text);

}  // namespace batch
