// The heap allocations (operator new) this thread has made so far: the
// test program replaces operator new and counts them.
#pragma once

#include <cstddef>

namespace ql::testing {
std::size_t HeapCallsOnThisThread();
}  // namespace ql::testing
