#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace quillvoce {

// Enumerations persisted or exchanged as text specialise RawValues with their
// cases in declaration order; the helpers below then give the shared
// rawValue / fromRawValue / allCases vocabulary without repeating the lookups.
template <class E> struct RawValues;

template <class E> constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : RawValues<E>::table) {
        if (c == value) {
            return raw;
        }
    }
    return {};
}

// Exact, case-sensitive match; any other text gives none.
template <class E> constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [c, raw] : RawValues<E>::table) {
        if (raw == text) {
            return c;
        }
    }
    return std::nullopt;
}

template <class E> constexpr auto allCases() {
    constexpr auto& table = RawValues<E>::table;
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        cases[i] = table[i].first;
    }
    return cases;
}

} // namespace quillvoce
