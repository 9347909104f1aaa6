#pragma once

#include <QString>
#include <concepts>
#include <type_traits>
#include <utility>

namespace quillvoce {

// Where an error comes from. `system` and `network` errors carry the platform's own message (strerror
// text, the HTTP library's text); each service's error enumeration has its own domain.
enum class ErrorDomain {
    system,
    network,
    appPaths,
    recorder,
    transcription,
    modelStore,
    updates,
    remoteControl,
    userInterface
};

// A service declares `enum class XError`, a `QString description(XError)` returning the exact sentence the
// user sees, and specialises ErrorDomainOf<XError>; the value then converts to Error.
template <class E> struct ErrorDomainOf;

template <class E>
concept ServiceError = std::is_enum_v<E> && requires(E e) {
    { ErrorDomainOf<E>::value } -> std::convertible_to<ErrorDomain>;
    { description(e) } -> std::convertible_to<QString>;
};

namespace detail {
// Outside Error, whose member of the same name would hide the service's function from lookup.
template <ServiceError E> QString describe(E error) {
    return description(error);
}
} // namespace detail

// A failure with the complete sentence shown unchanged in the overlay, the menu or the settings window.
struct Error {
    ErrorDomain domain = ErrorDomain::system;
    int code = 0;
    QString description;

    Error(ErrorDomain errorDomain, int errorCode, QString text)
        : domain(errorDomain), code(errorCode), description(std::move(text)) {}

    // Implicit, so that a service returns its own error value wherever an Error or a Result is due.
    template <ServiceError E>
    Error(E error)
        : domain(ErrorDomainOf<E>::value), code(static_cast<int>(error)),
          description(detail::describe(error)) {}

    // The C library's message for `errnum`, e.g. "No space left on device".
    static Error fromErrno(int errnum);

    template <ServiceError E> bool is(E error) const {
        return domain == ErrorDomainOf<E>::value && code == static_cast<int>(error);
    }

    bool operator==(const Error&) const = default;
};

} // namespace quillvoce
