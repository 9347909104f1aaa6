/*
 * The constructor saves the variable's current value before applying the new one, and the
 * destructor applies the saved value through the same helper, so nested scopes on one name unwind
 * in reverse order.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quillvoce::test {

// Sets (or, given none, unsets) an environment variable for one scope and restores it afterwards.
class ScopedEnvironmentVariable {
  public:
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* previous = std::getenv(name_.c_str())) {
            previous_ = previous;
        }
        apply(value);
    }
    ~ScopedEnvironmentVariable() { apply(previous_); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  private:
    void apply(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    std::string name_;
    // None when the variable was unset before, so the destructor unsets it again; an empty value
    // counts as set.
    std::optional<std::string> previous_;
};

} // namespace quillvoce::test
