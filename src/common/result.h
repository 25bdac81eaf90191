// Result of an operation that can fail with a text: the one error form of the gateway and the core.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvantis {

// What a failure says of its cause: input the operation does not take (a refusal), or a failure while it ran (of
// a library, a file, a computation). Bindings that raise one exception class for both read only the text.
enum class FailureKind : unsigned char { Failed, Refused };

struct Failure {
    std::string text;
    FailureKind kind = FailureKind::Failed;
};

inline Failure fail(std::string text) { return Failure{std::move(text), FailureKind::Failed}; }
inline Failure refuse(std::string text) { return Failure{std::move(text), FailureKind::Refused}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const& { return std::get<1>(state_).text; }
    std::string&& error() && { return std::move(std::get<1>(state_).text); }
    bool refused() const noexcept { return !ok() && std::get<1>(state_).kind == FailureKind::Refused; }
    // The failure, to pass on from a function with another result type.
    Failure failure() const& { return std::get<1>(state_); }
    Failure failure() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

    bool ok() const noexcept { return ok_; }
    explicit operator bool() const noexcept { return ok_; }
    const std::string& error() const& { return failure_.text; }
    std::string&& error() && { return std::move(failure_.text); }
    bool refused() const noexcept { return !ok_ && failure_.kind == FailureKind::Refused; }
    Failure failure() const& { return failure_; }
    Failure failure() && { return std::move(failure_); }

private:
    Failure failure_;
    bool ok_ = true;
};

}  // namespace orvantis
