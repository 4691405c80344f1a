/*
 * Carries a value or an error text as a return value. Both constructors are implicit, so a
 * function can return its plain value or fail(...) directly; callers test the Result before they
 * read either side.
 */
#pragma once
// Errors travel as values: a Result holds either the value or one error text.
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
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Check ok() first: std::get throws std::bad_variant_access when the Result holds an error,
    // and error() does the same on a success.
    T& value() { return std::get<0>(data_); }
    const T& value() const { return std::get<0>(data_); }
    const std::string& error() const { return std::get<1>(data_).text; }

private:
    std::variant<T, Error> data_;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.text)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Empty on success; unlike the general form, it does not throw.
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

}  // namespace velarin
