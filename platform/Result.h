// Result<T, E>: the value of an operation that can fail, or its error. Errors are values in this program: a
// failed speaker request, a cancelled sleep and a timed-out exchange all travel back through `co_await` as a
// Result rather than as an exception.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tessary {

// Wraps an error so that it converts into any Result with that error type: `return Failure{err};`.
template <typename E>
struct Failure {
    E error;
};
template <typename E>
Failure(E) -> Failure<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    using ValueType = T;
    using ErrorType = E;

    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
    requires std::is_convertible_v<F, E> Result(Failure<F> failure)
        : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

    bool hasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & {
        assert(hasValue());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(hasValue());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(hasValue());
        return std::get<0>(std::move(state_));
    }
    const E& error() const {
        assert(!hasValue());
        return std::get<1>(state_);
    }

    template <typename U>
    T valueOr(U&& fallback) const& {
        return hasValue() ? std::get<0>(state_) : T(std::forward<U>(fallback));
    }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    using ValueType = void;
    using ErrorType = E;

    Result() = default;
    template <typename F>
    requires std::is_convertible_v<F, E> Result(Failure<F> failure) : error_(E(std::move(failure.error))) {}

    bool hasValue() const { return !error_.has_value(); }
    explicit operator bool() const { return hasValue(); }
    const E& error() const {
        assert(error_.has_value());
        return *error_;
    }

    bool operator==(const Result&) const = default;

private:
    std::optional<E> error_;
};

} // namespace tessary
