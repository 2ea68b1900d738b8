#include "desktop/enumeration.h"

#include <cstring>
#include <exception>
#include <string>

#include "desktop/numeric.h"
#include "platform/trace.h"

namespace ql {
namespace {

// What the callback needs: the slot through which it finds the sink, and
// room for a failure that must not unwind through the platform's
// EnumWindows (on Win32 a C callback inside user32).
struct EnumerationContext {
    EnumerationState* state;
    std::exception_ptr failure;
};

int EnumWindowsCallback(Hwnd hWnd, std::intptr_t lParam) {
    auto* context = reinterpret_cast<EnumerationContext*>(lParam);
    IEnumWindowsSink* sink = context->state->activeSink;
    if (sink == nullptr) return 0;
    try {
        std::int16_t bStop = kFalse;
        sink->EnumWindow(hWnd, bStop);
        return bStop == kFalse ? 1 : 0;
    } catch (...) {
        context->failure = std::current_exception();
        return 0;
    }
}

}  // namespace

void EnumerateWindows(Os& os, EnumerationState& state, IEnumWindowsSink& sink) {
    if (state.activeSink != nullptr) return;
    state.activeSink = &sink;
    EnumerationContext context{&state, nullptr};
    try {
        // Read for its failure only: the callback finds the sink through
        // the slot, not through the identifier.
        (void)sink.Identifier();
        os.EnumWindows(&EnumWindowsCallback, reinterpret_cast<std::intptr_t>(&context));
    } catch (...) {
        state.activeSink = nullptr;
        throw;
    }
    state.activeSink = nullptr;
    if (context.failure) std::rethrow_exception(context.failure);
}

std::u16string GetWindowTitle(Os& os, Hwnd hWnd) {
    try {
        // Every re-stack reads every top-level title, and each read of a
        // window of another process is a call into the window manager: one
        // read into a buffer that ordinary titles fit, the length asked
        // only when the text may not have fitted.
        constexpr int kSmall = 512;
        char small[kSmall];
        small[0] = '\0';
        const int first = os.GetWindowTextA(hWnd, small, kSmall);
        if (first <= 0) return {};
        if (first < kSmall - 1)
            return os.AnsiToUnicode(std::string_view(small, static_cast<std::size_t>(first)));
        const int length = os.GetWindowTextLengthA(hWnd);
        if (length <= 0) return {};
        const int size = CheckedAdd32(length, 1);
        std::string large(static_cast<std::size_t>(size), '\0');
        const int copied = os.GetWindowTextA(hWnd, large.data(), size);
        if (copied <= 0) return {};
        // Never trust a count beyond the buffer.
        const int used = copied < length ? copied : length;
        return os.AnsiToUnicode(std::string_view(large.data(), static_cast<std::size_t>(used)));
    } catch (const std::exception&) {
        // A text that cannot be read is an empty one.
        TraceFailure("read");
        return {};
    }
}

std::u16string GetWindowClass(Os& os, Hwnd hWnd) {
    constexpr int kClassBuffer = 260;
    char buffer[kClassBuffer] = {};
    const int copied = os.GetClassNameA(hWnd, buffer, kClassBuffer);
    if (copied <= 0) return {};
    const int used = copied < kClassBuffer - 1 ? copied : kClassBuffer - 1;
    return os.AnsiToUnicode(std::string_view(buffer, static_cast<std::size_t>(used)));
}

}  // namespace ql
