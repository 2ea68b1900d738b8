#include "platform/trace.h"

#include <atomic>
#include <exception>
#include <new>
#include <string>

#include "platform/error.h"

namespace ql {
namespace {

std::atomic<TraceSink*> g_sink{nullptr};

void AppendAscii(std::u16string& out, std::string_view text) {
    for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// The failure in flight, as the start-up's box would name it.
std::u16string DescribeCurrentFailure() {
    std::u16string out;
    try {
        throw;
    } catch (const AutomationError& e) {
        AppendAscii(out, "error " + std::to_string(e.Number()) + ": ");
        out += e.Description();
    } catch (const std::bad_alloc&) {
        AppendAscii(out, "error 7: Out of memory");
    } catch (const std::exception& e) {
        AppendAscii(out, e.what());
    } catch (...) {
        AppendAscii(out, "unknown failure");
    }
    return out;
}

}  // namespace

TraceSink* ActiveTrace() noexcept { return g_sink.load(std::memory_order_acquire); }

void InstallTrace(TraceSink* sink) noexcept { g_sink.store(sink, std::memory_order_release); }

void TraceFailure(std::string_view routine, std::string_view step) noexcept {
    TraceSink* sink = ActiveTrace();
    if (sink == nullptr) return;
    try {
        std::u16string line;
        AppendAscii(line, routine);
        AppendAscii(line, ": ");
        AppendAscii(line, step);
        AppendAscii(line, ": ");
        line += DescribeCurrentFailure();
        sink->Write(line);
    } catch (...) {
        // A trace that cannot be written must not add a failure of its own.
    }
}

}  // namespace ql
