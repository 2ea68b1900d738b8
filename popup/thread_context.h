// Everything the component keeps per host thread, with the platform
// objects of that thread. The Win32 backend makes one per real thread; the
// simulated desktop makes one per simulated thread.
#pragma once

#include <cstdint>

#include "popup/popup_settings.h"
#include "desktop/enumeration.h"
#include "desktop/registry.h"
#include "desktop/restack.h"
#include "platform/native.h"
#include "platform/os.h"

namespace ql {

struct ThreadContext {
    ThreadContext(Os& osRef, WindowSystem& windowsRef) : os(osRef), windows(windowsRef) {}
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    Os& os;
    WindowSystem& windows;
    PopupSettings settings;
    EnumerationState enumeration;
    RegistryState registry;
    std::int16_t SlideInActive = 0;  // COM boolean
    ReStackState restack;
};

}  // namespace ql
