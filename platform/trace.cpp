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

std::string_view RoutineName(std::string_view name) noexcept {
    // Template arguments GCC spells out after the signature.
    if (const std::size_t with = name.find(" [with "); with != std::string_view::npos) name = name.substr(0, with);
    // A lambda's own part (GCC "::<lambda(...)>", Clang "::(anonymous class)"
    // or "::(lambda at ...)") follows the function it sits in.
    for (std::string_view mark : {"::<lambda", "::(anonymous class)", "::(lambda at "})
        if (const std::size_t at = name.find(mark); at != std::string_view::npos) name = name.substr(0, at);
    auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '~';
    };
    // operator(), operator== and the like: the name runs to the parameters.
    if (const std::size_t op = name.find("operator"); op != std::string_view::npos && (op == 0 || name[op - 1] == ':' || name[op - 1] == ' ')) {
        const std::size_t from = op + 8 + (name.substr(op + 8, 2) == "()" ? 2 : 0);
        return name.substr(op, name.find('(', from) - op);
    }
    // The parameter list opens at the first parenthesis that follows a name
    // ("void (* f(int))(int)" has one before it that follows a space).
    std::size_t open = std::string_view::npos;
    for (std::size_t i = name.find('('); i != std::string_view::npos; i = name.find('(', i + 1))
        if (i > 0 && (isNameChar(name[i - 1]) || name[i - 1] == '>')) {
            open = i;
            break;
        }
    std::size_t end = open == std::string_view::npos ? name.size() : open;
    // A template's arguments written after its name.
    if (end > 0 && name[end - 1] == '>') {
        int depth = 0;
        for (std::size_t i = end; i-- > 0;) {
            if (name[i] == '>') ++depth;
            else if (name[i] == '<' && --depth == 0) {
                end = i;
                break;
            }
        }
    }
    std::size_t begin = end;
    while (begin > 0 && isNameChar(name[begin - 1])) --begin;
    return begin == end ? name : name.substr(begin, end - begin);
}

void TraceFailure(std::string_view step, TracePlace where) noexcept {
    TraceSink* sink = ActiveTrace();
    if (sink == nullptr) return;
    try {
        std::u16string line;
        AppendAscii(line, RoutineName(where.function_name()));
        AppendAscii(line, ": ");
        AppendAscii(line, step);
        AppendAscii(line, ": ");
        line += DescribeCurrentFailure();
        sink->Write(line);
    } catch (...) {
        // A trace that cannot be written must not add a failure of its own.
    }
}

Caught TraceCaught(std::string_view step, TracePlace where) noexcept {
    TraceFailure(step, where);
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return Caught::OutOfMemory;
    } catch (...) {
        return Caught::Other;
    }
}

}  // namespace ql
