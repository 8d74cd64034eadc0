#pragma once

#include <string>
#include <utility>
#include <variant>

namespace convertimg {

enum class ErrorCode {
    ReadFailed,     // the file cannot be opened or read
    NotThisFormat,  // the signature or header is not the format's
    Unsupported,    // a variant of the format that we do not read
    Corrupt,        // the data contradicts itself or the header
    Truncated,      // the file ends before its data
    TooLarge,       // dimensions over the pixel limit or beyond the file's size
    WriteFailed,    // the result cannot be written
    OutOfMemory,
    Cancelled,
    BadArguments,  // the command line is not understood
};

// A failure with its code and a French detail ("profondeur de 7 bits").
struct Error {
    ErrorCode code;
    std::string detail;
};

// French text for a code, for example "fichier tronqué".
const char* describe(ErrorCode code);
// French line: describe(code), then ": " and the detail when there is one.
std::string message(const Error& error);

// A value or an Error; dropping one unread does not compile quietly.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}
    bool ok() const { return std::holds_alternative<T>(v_); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(v_); }
    const T& value() const { return std::get<T>(v_); }
    const Error& error() const { return std::get<Error>(v_); }

  private:
    std::variant<T, Error> v_;
};

struct Ok {};
using Status = Result<Ok>;

// French reason for an errno value ("accès refusé"); one without a text of its
// own gets a French sentence with its number.
std::string systemReason(int errnoValue);

[[nodiscard]] inline Error fail(ErrorCode code, std::string detail = {}) {
    return Error{code, std::move(detail)};
}

}  // namespace convertimg
