#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quillvoce::fuzz {

// Stops the run with a report that libFuzzer keeps as a crash, so that the input that broke the property
// is saved beside it.
inline void require(bool holds, std::string_view property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()), property.data());
        std::abort();
    }
}

inline void printEscaped(std::string_view label, std::string_view text) {
    std::fprintf(stderr, "%.*s: \"", static_cast<int>(label.size()), label.data());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            std::fprintf(stderr, "\\x%02X", byte);
        } else {
            std::fputc(c, stderr);
        }
    }
    std::fprintf(stderr, "\"\n");
}

// A fast path and the plain rule it replaces must give the same text.
inline void requireSame(std::string_view fast, std::string_view literal, std::string_view rule) {
    if (fast != literal) {
        printEscaped("fast path", fast);
        printEscaped("plain rule", literal);
        require(false, rule);
    }
}

} // namespace quillvoce::fuzz
