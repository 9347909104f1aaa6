#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quillvoce {

// The top-level members of one JSON object, read strictly from untrusted bytes: UTF-8 JSON with an
// object at the top and nothing after it, no member name repeated in any object at any depth, and
// containers nested at most maxDepth deep (the object itself counts). Values are kept only as far as
// flat records need them; booleans, arrays, objects and numbers that are not 64-bit integers are
// merely known to be there.
class JsonMembers {
  public:
    static constexpr int maxDepth = 64;

    static std::optional<JsonMembers> parse(std::span<const std::uint8_t> json) noexcept;

    bool contains(std::string_view name) const;
    bool isNull(std::string_view name) const;
    // None when the member is absent or not of the asked type.
    std::optional<std::string_view> string(std::string_view name) const;
    std::optional<std::int64_t> integer(std::string_view name) const;

    struct Other {};
    using Value = std::variant<std::nullptr_t, std::string, std::int64_t, Other>;

  private:
    const Value* find(std::string_view name) const;

    std::map<std::string, Value, std::less<>> members_;
};

} // namespace quillvoce
