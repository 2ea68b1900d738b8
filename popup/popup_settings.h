// The request settings, one copy per host thread: written by the Display
// class (component/), read by every start-up of the thread. They live with
// the pop-up, below the component, so that the folders depend one way.
#pragma once

#include <cstdint>
#include <string>

namespace ql {

struct PopupSettings {
    std::int16_t Icon = 0;
    std::u16string Header;
    std::u16string Body;
    std::int32_t DisplayTimeSeconds = 0;
    std::int32_t PopupHeight = 0;        // twips
    std::int32_t PopupWidth = 0;         // twips
    std::int16_t TransparencyLevel = 0;  // percent
};

}  // namespace ql
