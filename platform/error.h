// The component's automation errors: a number and a description, as the
// platform's automation layer reports them. Every layer raises these; the
// start-up trap shows them in its message box.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace ql {

class AutomationError : public std::exception {
public:
    AutomationError(std::int32_t number, std::u16string description)
        : number_(number), description_(std::move(description)) {}
    std::int32_t Number() const { return number_; }
    const std::u16string& Description() const { return description_; }
    const char* what() const noexcept override { return "automation error"; }

private:
    std::int32_t number_;
    std::u16string description_;
};

constexpr std::int32_t kErrOverflow = 6;
constexpr std::int32_t kErrSubscriptOutOfRange = 9;
constexpr std::int32_t kErrTypeMismatch = 13;
constexpr std::int32_t kErrInvalidPropertyValue = 380;
constexpr std::int32_t kErrObjectRequired = 424;
constexpr std::int32_t kErrMethodNotSupported = 438;

inline AutomationError OverflowError() { return {kErrOverflow, u"Overflow"}; }
inline AutomationError SubscriptError() { return {kErrSubscriptOutOfRange, u"Subscript out of range"}; }
inline AutomationError TypeMismatchError() { return {kErrTypeMismatch, u"Type mismatch"}; }
inline AutomationError InvalidPropertyValueError() {
    return {kErrInvalidPropertyValue, u"Invalid property value"};
}
inline AutomationError ObjectRequiredError() { return {kErrObjectRequired, u"Object required"}; }

}  // namespace ql
