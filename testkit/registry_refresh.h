// One refresh of the pop-up registry through the desktop services, as the
// pop-up form runs it (the sink reduced to the registry): for the tests,
// the benchmarks and the Wine probe, over a scripted or a real desktop.
#pragma once

#include <cstdint>

#include "desktop/enumeration.h"
#include "desktop/registry.h"

namespace ql::testing_desktop {

// Records every tagged window the enumeration meets.
class PopupSink : public IEnumWindowsSink {
public:
    PopupSink(Os& os, RegistryState& registry, std::int32_t identifier)
        : os_(os), registry_(registry), identifier_(identifier) {}
    void EnumWindow(Hwnd hWnd, std::int16_t&) override { RecordPopupWindow(os_, registry_, hWnd); }
    std::int32_t Identifier() override { return identifier_; }

private:
    Os& os_;
    RegistryState& registry_;
    std::int32_t identifier_;
};

// Clear, enumerate, count, order, count: the registry then holds the
// tagged windows oldest first in strArray, up to ArrayCount.
inline void RefreshRegistry(Os& os, EnumerationState& enumeration, RegistryState& registry,
                            std::int32_t identifier) {
    registry.WindowIndex = -1;
    registry.strWindow.clear();
    registry.strArray.clear();
    PopupSink sink(os, registry, identifier);
    EnumerateWindows(os, enumeration, sink);
    UpdateArrayCount(registry, u"strWindow");
    BuildPopupOrder(registry);
    UpdateArrayCount(registry, u"strArray");
}

}  // namespace ql::testing_desktop
