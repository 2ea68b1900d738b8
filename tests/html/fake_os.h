// An Os for the HTML tests: only the message loop and the clock matter.
// Each DoEvents round advances the clock by a fixed step and runs an
// optional hook (a test's stand-in for the messages that run meanwhile).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/null_os.h"

namespace ql::testing {

class FakeOs : public NullOs {
public:
    std::uint64_t now = 1000;
    std::uint64_t stepMs = 10;
    int doEventsCalls = 0;
    std::function<void()> onDoEvents;

    void DoEvents() override {
        ++doEventsCalls;
        now += stepMs;
        if (onDoEvents) onDoEvents();
    }
    std::uint64_t TickCount() override { return now; }

    void Sleep(std::uint32_t ms) override { now += ms; }
};

}  // namespace ql::testing
