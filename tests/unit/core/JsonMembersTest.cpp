/*
 * Checks a strict reader of one JSON object that keeps the top-level members and answers by name
 * and type. Each test passes text through the parse helper, which yields no value when any part of
 * the input breaks a rule, even deep inside a member nobody asks for. The tests cover typed
 * lookup, names compared after unescaping, repeated names, malformed text and the nesting limit.
 */
#include "core/JsonMembers.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace quillvoce {
namespace {

using namespace std::literals;

std::optional<JsonMembers> parse(std::string_view json) {
    // The copy takes the whole view, NUL bytes included. It is destroyed on return, so the tests
    // read the members after their input is gone.
    const std::vector<std::uint8_t> bytes(json.begin(), json.end());
    return JsonMembers::parse(bytes);
}

// Containers nested depth deep, the outer object included, with the innermost holding a number.
std::string nested(int depth) {
    // Odd levels open an array and even ones an object, so both kinds count towards the depth:
    // nested(3) gives {"x":[{"x":1}]}.
    std::string json = "{\"x\":";
    for (int i = 1; i < depth; ++i) {
        json += i % 2 == 0 ? "{\"x\":" : "[";
    }
    json += "1";
    // Closes in the reverse order of opening, so that each bracket meets its own kind.
    for (int i = depth - 1; i >= 1; --i) {
        json += i % 2 == 0 ? "}" : "]";
    }
    return json + "}";
}

TEST(JsonMembers, KeepsTopLevelValuesByType) {
    const auto members = parse(R"({"s":"caf\u00e9 \u2014 ok","i":-5,"n":null,"b":true,"f":1.5,"whole":42.0,)"
                               R"("big":18446744073709551615,"a":[1,"x"],"o":{"s":"inner","i":7}})");
    ASSERT_TRUE(members);
    EXPECT_EQ(members->string("s"), "caf\xc3\xa9 \xe2\x80\x94 ok");
    EXPECT_EQ(members->integer("i"), -5);
    EXPECT_EQ(members->integer("whole"), 42);
    EXPECT_TRUE(members->isNull("n"));
    // These members are present, yet have neither a string nor an integer to give: "f" has a
    // fraction and "big" is 2^64 - 1, above the signed 64-bit range. "whole" above does count as
    // an integer, since 42.0 has no fractional part.
    for (std::string_view name : {"b", "f", "big", "a", "o"}) {
        EXPECT_TRUE(members->contains(name)) << name;
        EXPECT_FALSE(members->isNull(name)) << name;
        EXPECT_EQ(members->string(name), std::nullopt) << name;
        EXPECT_EQ(members->integer(name), std::nullopt) << name;
    }
    EXPECT_EQ(members->string("i"), std::nullopt);
    EXPECT_EQ(members->integer("s"), std::nullopt);
    EXPECT_FALSE(members->contains("inner"));
    EXPECT_FALSE(members->contains("missing"));
    // A missing member is not a null one, so a caller can tell the two apart.
    EXPECT_FALSE(members->isNull("missing"));
}

TEST(JsonMembers, ComparesNamesAfterUnescaping) {
    const auto members = parse(R"({"n\u0061me":"x","other":{"name":1},"list":[{"name":2}]})");
    ASSERT_TRUE(members);
    EXPECT_EQ(members->string("name"), "x");
    EXPECT_EQ(parse(R"({"name":1,"n\u0061me":1})"), std::nullopt);
}

TEST(JsonMembers, AcceptsAnEmptyObjectAndSurroundingWhiteSpace) {
    ASSERT_TRUE(parse(" \t\r\n{ } \n"));
    EXPECT_FALSE(parse("{}")->contains(""));
    EXPECT_EQ(parse(R"({"":1})")->integer(""), 1);
}

TEST(JsonMembers, RejectsWhatIsNotOneStrictJsonObject) {
    // The sv suffix keeps the length of each literal. As a plain C string, "{}\0" would end at the
    // NUL and become the valid "{}". Among the UTF-8 cases, C0 AF is an overlong "/", E2 82 lacks
    // its third byte and ED A0 80 encodes a surrogate.
    const std::string_view cases[]{
        // Not an object at the top, or not one value.
        ""sv, " "sv, "[]"sv, "[{}]"sv, "\"x\""sv, "42"sv, "null"sv, "true"sv, "{}x"sv, "{}{}"sv, "{}\0"sv,
        "{}\0x"sv, "{\"a\":1}\0{\"a\":2}"sv,
        // Malformed, including lenient extensions.
        "{"sv, "{\"a\":1,}"sv, "{'a':1}"sv, "{a:1}"sv, "{\"a\":1 \"b\":2}"sv, "/*c*/{}"sv, "{} // c"sv,
        "{\"a\":NaN}"sv, "{\"a\":01}"sv, "{\"a\":1e400}"sv,
        // A member name repeated in any object, the same value or not.
        "{\"a\":1,\"a\":1}"sv, "{\"a\":1,\"b\":2,\"a\":\"1\"}"sv, "{\"x\":{\"b\":1,\"b\":2}}"sv,
        "{\"x\":[{\"c\":1},{\"c\":1,\"c\":1}]}"sv,
        // Invalid UTF-8 or unpaired surrogates, in values or names.
        "{\"a\":\"\xff\"}"sv, "{\"\xc0\xaf\":1}"sv, "{\"a\":\"\xe2\x82\"}"sv, "{\"a\":\"\xed\xa0\x80\"}"sv,
        "{\"a\":[\"\xf8\x88\x80\x80\x80\"]}"sv, "{\"a\":\"\\ud800\"}"sv, "{\"a\":\"\\udc00\\ud800\"}"sv,
        // Raw control characters inside strings.
        "{\"a\":\"\x01\"}"sv, "{\"a\":\"line\nbreak\"}"sv, "{\"a\":\"\0\"}"sv};
    for (std::string_view json : cases) {
        EXPECT_EQ(parse(json), std::nullopt) << json;
    }
}

TEST(JsonMembers, AllowsTheSameNameInDifferentObjects) {
    const auto members = parse(R"({"a":{"x":1},"b":[{"x":2},{"x":3}],"x":4})");
    ASSERT_TRUE(members);
    // The 4 comes from the outer object; the "x" members further in neither clash with it nor
    // replace it.
    EXPECT_EQ(members->integer("x"), 4);
}

TEST(JsonMembers, LimitsNestingDepth) {
    EXPECT_TRUE(parse(nested(JsonMembers::maxDepth)));
    EXPECT_EQ(parse(nested(JsonMembers::maxDepth + 1)), std::nullopt);
    // The brackets are never closed, so the parser must stop at the limit while descending.
    // Recursion without a bound could exhaust the stack before the end of the text is reached.
    EXPECT_EQ(parse("{\"x\":" + std::string(1'000'000, '[')), std::nullopt);
    std::string deepObjects;
    for (int i = 0; i < 200'000; ++i) {
        deepObjects += "{\"a\":";
    }
    EXPECT_EQ(parse(deepObjects), std::nullopt);
}

} // namespace
} // namespace quillvoce
