// Failures that the component swallows by design (a skipped statement, a
// routine left at its first error, a pop-up that could not be made) leave
// a line in an opt-in trace: which routine, which step, which error. The
// trace is off unless the platform backend installs a sink (the Win32
// backend does when the user asks for it); off, a failure costs one load
// of a pointer and nothing is written.
#pragma once

#include <string>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace ql {

// Where a trace call sits. Clang 14 with libstdc++ 12 (the fuzz build) has
// no std::source_location: there the compiler's own builtin stands in,
// which names a lambda "operator()" rather than the function around it.
#if defined(__cpp_lib_source_location)
using TracePlace = std::source_location;
#else
struct TracePlace {
    static constexpr TracePlace current(const char* function = __builtin_FUNCTION()) noexcept {
        return TracePlace{function};
    }
    constexpr const char* function_name() const noexcept { return function_; }
    const char* function_ = "";
};
#endif

class TraceSink {
public:
    virtual ~TraceSink() = default;
    // One line, without its line break. May be called from any thread.
    virtual void Write(std::u16string_view line) = 0;
};

// The sink in use; null while the trace is off.
TraceSink* ActiveTrace() noexcept;
// Installs a sink (null turns the trace off). The caller keeps it alive
// while it is installed.
void InstallTrace(TraceSink* sink) noexcept;

// The routine a compiler's function name names: the bare name of the
// function, without its scope, parameters or return type; a lambda's is
// the function it sits in ("void ql::FrmPopupMsg::FullReStack()" gives
// "FullReStack").
std::string_view RoutineName(std::string_view functionName) noexcept;

// Call inside a catch block only: writes "routine: step: " and the failure
// being handled, when the trace is on; the routine is the function the
// call sits in. Never throws.
void TraceFailure(std::string_view step, TracePlace where = TracePlace::current()) noexcept;

// Runs one statement of a routine that skips a failing statement and goes
// on with the next; a failure is traced under the routine that called.
// True when the statement ran through.
template <typename F>
bool Skipping(std::string_view step, F&& statement,
              TracePlace where = TracePlace::current()) noexcept {
    try {
        statement();
        return true;
    } catch (...) {
        TraceFailure(step, where);
        return false;
    }
}

// What a catch-all block caught, for a caller that must answer with an
// error code: traces it like TraceFailure and tells a failure to allocate
// from the rest.
enum class Caught { OutOfMemory, Other };
Caught TraceCaught(std::string_view step, TracePlace where = TracePlace::current()) noexcept;

}  // namespace ql
