// What the Wine benchmark programs share: the Win32 helpers of the Wine
// test programs (windows.h without its min and max, the clock, the median,
// the message pump) by the names the benchmarks use, and the reading of
// their numeric arguments.
#pragma once

#include "testkit/wine_test_util.h"

#include <algorithm>
#include <cstdlib>

namespace qlbench {

using qlwine::DrainMessages;
using qlwine::Median;
using qlwine::NowUs;
using qlwine::ProcessCpuMs;
using qlwine::Pump;
using qlwine::ServerCpuMs;

// Argument i as a count of at least `least`; `fallback` when it is not given.
inline int CountArg(int argc, char** argv, int i, int least, int fallback) {
    return argc > i ? std::max(least, std::atoi(argv[i])) : fallback;
}

}  // namespace qlbench
