// The trace of swallowed failures, captured in memory for the simulated
// desktop's tests: On() installs it, Off() and the destructor take it away.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/trace.h"

namespace ql::sim {

class CapturedTrace final : public TraceSink {
public:
    CapturedTrace() = default;
    CapturedTrace(const CapturedTrace&) = delete;
    CapturedTrace& operator=(const CapturedTrace&) = delete;
    ~CapturedTrace() override { Off(); }

    void On() { InstallTrace(this); }
    void Off() {
        if (ActiveTrace() == this) InstallTrace(nullptr);
    }

    void Write(std::u16string_view line) override {
        ++writes;
        lines.emplace_back(line);
    }

    // Lines that begin with prefix ("Form_Load: display time").
    std::vector<std::u16string> Starting(std::u16string_view prefix) const {
        std::vector<std::u16string> out;
        for (const std::u16string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }

    std::vector<std::u16string> lines;
    // Every Write, whether or not a test has cleared the lines since.
    int writes = 0;
};

}  // namespace ql::sim
