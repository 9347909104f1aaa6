// The strict JSON member reader against nlohmann-json's document parser: whatever it accepts the parser
// reads as the same object with the same member values, and it refuses nothing the parser accepts unless
// the text breaks one of its own rules (a NUL byte, a repeated name, nesting deeper than the limit).
#include "FuzzCheck.h"
#include "core/JsonMembers.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

using namespace quillvoce;
using Json = nlohmann::json;

namespace {

// The document, or none when the parser refuses it; whether it breaks the reader's own rules besides.
struct Document {
    std::optional<Json> json;
    bool repeatsAName = false;
    int deepest = 0;
};

Document parsed(const std::uint8_t* data, std::size_t size) {
    Document document;
    std::vector<std::set<std::string>> names;
    const auto watch = [&](int depth, Json::parse_event_t event, Json& value) {
        switch (event) {
        case Json::parse_event_t::object_start:
            names.emplace_back();
            document.deepest = std::max(document.deepest, depth + 1);
            break;
        case Json::parse_event_t::array_start:
            names.emplace_back();
            document.deepest = std::max(document.deepest, depth + 1);
            break;
        case Json::parse_event_t::key:
            document.repeatsAName |= !names.back().insert(value.get<std::string>()).second;
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            names.pop_back();
            break;
        case Json::parse_event_t::value:
            break;
        }
        return true;
    };
    try {
        document.json = Json::parse(data, data + size, watch);
    } catch (const Json::exception&) {
        document.json.reset();
    }
    return document;
}

void checkMember(const JsonMembers& members, const std::string& name, const Json& value) {
    fuzz::require(members.contains(name), "every member is there");
    fuzz::require(members.isNull(name) == value.is_null(), "null members");
    const auto text = members.string(name);
    fuzz::require(text.has_value() == value.is_string(), "text members");
    if (text) {
        fuzz::require(*text == value.get<std::string>(), "a text member's value");
    }
    const auto integer = members.integer(name);
    if (value.is_number_integer() &&
        (!value.is_number_unsigned() || value.get<std::uint64_t>() <= std::uint64_t{INT64_MAX})) {
        fuzz::require(integer == value.get<std::int64_t>(), "an integer member's value");
    } else if (value.is_number_float()) {
        fuzz::require(!integer || static_cast<double>(*integer) == value.get<double>(),
                      "a number written with a fraction or exponent is the integer it equals");
    } else {
        fuzz::require(!integer, "only numbers are integers");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto members = JsonMembers::parse({data, size});
    const Document document = parsed(data, size);
    const bool hasNul = std::find(data, data + size, 0) != data + size;
    if (members) {
        fuzz::require(document.json && document.json->is_object(), "only a JSON object is read");
        fuzz::require(!hasNul && !document.repeatsAName && document.deepest <= JsonMembers::maxDepth,
                      "the reader's own rules hold for what it reads");
        for (const auto& [name, value] : document.json->items()) {
            checkMember(*members, name, value);
        }
    } else {
        fuzz::require(!document.json || !document.json->is_object() || hasNul || document.repeatsAName ||
                          document.deepest > JsonMembers::maxDepth,
                      "a JSON object within the reader's rules is read");
    }
    return 0;
}
