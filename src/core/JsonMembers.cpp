#include "JsonMembers.h"

#include "JsonNumber.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

namespace quillvoce {

namespace {

using Json = nlohmann::json;

// SAX handler: returning false stops the parse and fails it. The parser itself is iterative; the depth
// limit bounds the memory an adversarial nesting can make this handler hold.
class Reader {
  public:
    using Members = std::map<std::string, JsonMembers::Value, std::less<>>;

    explicit Reader(Members& members) : members_(members) {}

    bool null() { return value(nullptr); }
    bool boolean(bool) { return value(JsonMembers::Other{}); }
    bool number_integer(Json::number_integer_t number) { return value(std::int64_t{number}); }
    bool number_unsigned(Json::number_unsigned_t number) {
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return value(JsonMembers::Other{});
        }
        return value(static_cast<std::int64_t>(number));
    }
    bool number_float(Json::number_float_t, const Json::string_t& lexeme) {
        if (const auto integer = JsonNumber::exactInteger(lexeme)) {
            return value(*integer);
        }
        return value(JsonMembers::Other{});
    }
    bool string(Json::string_t& text) { return value(std::move(text)); }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) {
        if (!enter()) {
            return false;
        }
        names_.emplace_back();
        return true;
    }
    bool key(Json::string_t& name) {
        if (!names_.back().insert(name).second) {
            return false;
        }
        key_ = std::move(name);
        return true;
    }
    bool end_object() {
        names_.pop_back();
        --depth_;
        return true;
    }
    bool start_array(std::size_t) { return depth_ > 0 && enter(); }
    bool end_array() {
        --depth_;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

  private:
    bool enter() {
        if (depth_ == 1) {
            members_[key_] = JsonMembers::Other{};
        }
        return ++depth_ <= JsonMembers::maxDepth;
    }
    // The top level must be an object, so a scalar outside every container fails.
    bool value(JsonMembers::Value v) {
        if (depth_ == 1) {
            members_[key_] = std::move(v);
        }
        return depth_ > 0;
    }

    Members& members_;
    std::vector<std::set<std::string, std::less<>>> names_;
    std::string key_;
    int depth_ = 0;
};

} // namespace

std::optional<JsonMembers> JsonMembers::parse(std::span<const std::uint8_t> json) noexcept {
    // The parser takes a NUL byte for the end of the input, which would let anything after it pass.
    // JSON has no place for a raw NUL, so its presence alone makes the text invalid.
    if (std::find(json.begin(), json.end(), std::uint8_t{0}) != json.end()) {
        return std::nullopt;
    }
    try {
        JsonMembers result;
        Reader reader(result.members_);
        const auto* begin = reinterpret_cast<const char*>(json.data());
        if (!Json::sax_parse(begin, begin + json.size(), &reader)) {
            return std::nullopt;
        }
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

const JsonMembers::Value* JsonMembers::find(std::string_view name) const {
    const auto it = members_.find(name);
    return it == members_.end() ? nullptr : &it->second;
}

bool JsonMembers::contains(std::string_view name) const {
    return find(name) != nullptr;
}

bool JsonMembers::isNull(std::string_view name) const {
    const Value* v = find(name);
    return v != nullptr && std::holds_alternative<std::nullptr_t>(*v);
}

std::optional<std::string_view> JsonMembers::string(std::string_view name) const {
    const Value* v = find(name);
    const auto* text = v != nullptr ? std::get_if<std::string>(v) : nullptr;
    return text != nullptr ? std::optional<std::string_view>(*text) : std::nullopt;
}

std::optional<std::int64_t> JsonMembers::integer(std::string_view name) const {
    const Value* v = find(name);
    const auto* number = v != nullptr ? std::get_if<std::int64_t>(v) : nullptr;
    return number != nullptr ? std::optional<std::int64_t>(*number) : std::nullopt;
}

} // namespace quillvoce
