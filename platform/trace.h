// Failures that the component swallows by design (a skipped statement, a
// routine left at its first error, a pop-up that could not be made) leave
// a line in an opt-in trace: which routine, which step, which error. The
// trace is off unless the platform backend installs a sink (the Win32
// backend does when the user asks for it); off, a failure costs one load
// of a pointer and nothing is written.
#pragma once

#include <string>
#include <string_view>

namespace ql {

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

// Call inside a catch block only: writes "routine: step: " and the failure
// being handled, when the trace is on. Never throws.
void TraceFailure(std::string_view routine, std::string_view step) noexcept;

// Runs one statement of a routine that skips a failing statement and goes
// on with the next. True when the statement ran through.
template <typename F>
bool Skipping(std::string_view routine, std::string_view step, F&& statement) noexcept {
    try {
        statement();
        return true;
    } catch (...) {
        TraceFailure(routine, step);
        return false;
    }
}

}  // namespace ql
