/*
 * Supplies this code's module handle: the one given to SetModuleInstance or, failing that, the
 * module containing ModuleOfThisCode, looked up by address and then kept.
 */
#include "platform/win32/win32_api.h"

#include <atomic>

#include "platform/win32/win32_platform.h"

namespace ql::win32 {
namespace {

std::atomic<HINSTANCE> g_module{nullptr};

HINSTANCE ModuleOfThisCode() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ModuleOfThisCode), &module);
    // The reference count was left unchanged, so callers must not free this handle.
    return module;
}

}  // namespace

void SetModuleInstance(void* hinstance) { g_module.store(static_cast<HINSTANCE>(hinstance)); }

HINSTANCE ModuleInstance() {
    HINSTANCE module = g_module.load();
    if (module == nullptr) {
        module = ModuleOfThisCode();
        g_module.store(module);
    }
    return module;
}

}  // namespace ql::win32
