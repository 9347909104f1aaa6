/*
 * Checks the conversion of a JSON number lexeme to a signed 64-bit integer, which succeeds only
 * when the written value is exactly an integer in range. The cases are chosen so that a detour
 * through a double, or through an integer before the exponent is applied, gives a wrong answer.
 */
#include "core/JsonNumber.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace quillvoce {
namespace {

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

TEST(JsonNumber, GivesTheValueOfExactIntegers) {
    // The value decides, not the spelling: 4200e-2 is 42. The digits of 1000000000000000000000e-3
    // exceed 64 bits until the exponent takes three zeros away. As a double,
    // 9.223372036854775807e18 would become 2^63, one too many.
    const std::vector<std::pair<std::string_view, std::int64_t>> cases{
        {"0", 0},
        {"-0", 0},
        {"-0.0", 0},
        {"0e400", 0},
        {"42", 42},
        {"-7", -7},
        {"42.0", 42},
        {"42.000", 42},
        {"4.2e1", 42},
        {"4.2E+1", 42},
        {"4200e-2", 42},
        {"1e18", 1'000'000'000'000'000'000},
        {"1000000000000000000000e-3", 1'000'000'000'000'000'000},
        {"0.000000000000000000000000000000000001e36", 1},
        {"9223372036854775807", int64Max},
        {"9.223372036854775807e18", int64Max},
        {"922337203685477580.70e1", int64Max},
        {"-9223372036854775808", int64Min},
        {"-9.223372036854775808e18", int64Min},
    };
    for (const auto& [lexeme, value] : cases) {
        EXPECT_EQ(JsonNumber::exactInteger(lexeme), value) << lexeme;
    }
}

TEST(JsonNumber, RejectsFractionsOverflowAndNonNumbers) {
    // 1e-400 would underflow to zero as a double and pass for an integer. The last exponent of the
    // range group does not fit into 64 bits itself, so reading it must not wrap round to a small
    // one.
    const std::string_view cases[]{
        // Not integral, however close: 42.000000000000000001 rounds to 42 as a double.
        "1.5", "-1.5", "4.25e1", "0.5e0", "42.000000000000000001", "1e-400",
        // Outside the signed 64-bit range, including values a double would round back into it.
        "9223372036854775808", "-9223372036854775809", "9.2233720368547758075e18", "18446744073709551616",
        "1e19", "1e400", "-1e400", "1e99999999999999999999999999",
        // Not number lexemes at all.
        "", "-", "1.", ".5", "1e", "1e+", "abc", "1x", "--1", "1.5.5", "0x10", " 1"};
    for (std::string_view lexeme : cases) {
        EXPECT_EQ(JsonNumber::exactInteger(lexeme), std::nullopt) << lexeme;
    }
}

} // namespace
} // namespace quillvoce
