#include "JsonNumber.h"

#include <limits>

namespace quillvoce::JsonNumber {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Far beyond any digit count a lexeme in memory can have, and far from overflowing the scale below.
constexpr std::int64_t exponentCap = std::int64_t{1} << 50;

} // namespace

std::optional<std::int64_t> exactInteger(std::string_view lexeme) noexcept {
    std::size_t i = 0;
    const bool negative = i < lexeme.size() && lexeme[i] == '-';
    if (negative) {
        ++i;
    }
    // The number is digits[first, last) times ten to the power scale.
    const std::size_t first = i;
    while (i < lexeme.size() && isDigit(lexeme[i])) {
        ++i;
    }
    const std::size_t integerDigits = i - first;
    if (integerDigits == 0) {
        return std::nullopt;
    }
    std::int64_t scale = 0;
    std::size_t fractionStart = i;
    std::size_t fractionDigits = 0;
    if (i < lexeme.size() && lexeme[i] == '.') {
        fractionStart = ++i;
        while (i < lexeme.size() && isDigit(lexeme[i])) {
            ++i;
        }
        fractionDigits = i - fractionStart;
        if (fractionDigits == 0) {
            return std::nullopt;
        }
        scale = -static_cast<std::int64_t>(fractionDigits);
    }
    if (i < lexeme.size() && (lexeme[i] == 'e' || lexeme[i] == 'E')) {
        ++i;
        const bool negativeExponent = i < lexeme.size() && lexeme[i] == '-';
        if (i < lexeme.size() && (lexeme[i] == '-' || lexeme[i] == '+')) {
            ++i;
        }
        const std::size_t exponentStart = i;
        std::int64_t exponent = 0;
        while (i < lexeme.size() && isDigit(lexeme[i])) {
            exponent = exponent < exponentCap ? exponent * 10 + (lexeme[i] - '0') : exponentCap;
            ++i;
        }
        if (i == exponentStart) {
            return std::nullopt;
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    if (i != lexeme.size()) {
        return std::nullopt;
    }

    // Significant digits only: no leading zeros, and trailing zeros moved into the scale.
    auto digitAt = [&](std::size_t k) {
        return k < integerDigits ? lexeme[first + k] : lexeme[fractionStart + k - integerDigits];
    };
    std::size_t begin = 0;
    std::size_t end = integerDigits + fractionDigits;
    while (begin < end && digitAt(begin) == '0') {
        ++begin;
    }
    while (end > begin && digitAt(end - 1) == '0') {
        --end;
        ++scale;
    }
    if (begin == end) {
        return 0;
    }
    // The last significant digit is not zero, so a negative scale leaves a fraction.
    constexpr std::int64_t maxDigits = std::numeric_limits<std::uint64_t>::digits10;
    if (scale < 0 || static_cast<std::int64_t>(end - begin) + scale > maxDigits) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (std::size_t k = begin; k < end; ++k) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(digitAt(k) - '0');
    }
    for (std::int64_t k = 0; k < scale; ++k) {
        magnitude *= 10;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > maxPositive + (negative ? 1 : 0)) {
        return std::nullopt;
    }
    // Magnitude is at least 1 here; negated this way -2^63 does not overflow on the way.
    return negative ? -static_cast<std::int64_t>(magnitude - 1) - 1 : static_cast<std::int64_t>(magnitude);
}

} // namespace quillvoce::JsonNumber
