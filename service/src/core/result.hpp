/*
 * Holds either a value or an error text in one variant, whose index tells which.
 */
#pragma once
// The service's own result type: the value, or one error text.
#include <string>
#include <utility>
#include <variant>

namespace velarin {

struct Error {
    std::string text;
};

template <typename T>
class Result {
public:
    // Both constructors are implicit, so a function can return a plain T or fail("…").
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // std::get throws std::bad_variant_access on the wrong alternative: check ok() first.
    T& value() { return std::get<0>(data_); }
    const T& value() const { return std::get<0>(data_); }
    const std::string& error() const { return std::get<1>(data_).text; }

private:
    std::variant<T, Error> data_;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

}  // namespace velarin
