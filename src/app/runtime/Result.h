#pragma once

#include "app/runtime/Error.h"

#include <utility>
#include <variant>

namespace quillvoce {

// The third outcome of an operation: its owner or the user stopped it. Never a failure, never shown.
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
inline constexpr Cancelled cancelled{};

// A value, an Error, or cancelled. Reading the value of a Result that holds none (or the error of one
// that holds none) is a programming error and throws std::bad_variant_access.
template <class T> class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
    template <ServiceError E> Result(E error) : state_(std::in_place_index<1>, Error(error)) {}
    Result(Cancelled) : state_(std::in_place_index<2>) {}

    bool hasValue() const { return state_.index() == 0; }
    bool isError() const { return state_.index() == 1; }
    bool isCancelled() const { return state_.index() == 2; }

    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const Error& error() const { return std::get<1>(state_); }

    // The error or the cancellation of a Result without a value, passed on as a Result of another type.
    template <class U> Result<U> failure() const {
        return isError() ? Result<U>(error()) : Result<U>(cancelled);
    }

  private:
    std::variant<T, Error, Cancelled> state_;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
    template <ServiceError E> Result(E error) : state_(std::in_place_index<1>, Error(error)) {}
    Result(Cancelled) : state_(std::in_place_index<2>) {}

    bool hasValue() const { return state_.index() == 0; }
    bool isError() const { return state_.index() == 1; }
    bool isCancelled() const { return state_.index() == 2; }

    const Error& error() const { return std::get<1>(state_); }

    // As Result<T>::failure.
    template <class U> Result<U> failure() const {
        return isError() ? Result<U>(error()) : Result<U>(cancelled);
    }

  private:
    std::variant<std::monostate, Error, Cancelled> state_;
};

} // namespace quillvoce
