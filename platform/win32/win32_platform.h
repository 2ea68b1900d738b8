// Entry points of the Win32 backend for the COM glue. This header includes
// no Windows header: the module instance travels as void*.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/native.h"
#include "platform/os.h"

namespace ql::win32 {

// The HINSTANCE of the component's module, from DllMain. Window classes,
// pictures and ModulePath() use it. Without it the backend uses the module
// that contains its own code.
void SetModuleInstance(void* hinstance);

// One of each per host thread; the windows a WindowSystem makes belong to
// the thread that created it. Destroy the WindowSystem only after every
// NativeWindow it made.
std::unique_ptr<Os> CreateOs();
std::unique_ptr<WindowSystem> CreateWindowSystem();

// Installs the trace of swallowed failures when the user has asked for it
// (trace_sink.cpp); reads the settings once per process.
void InstallTraceFromSettings();

// Tells every form window of the calling thread to close, as a newer
// pop-up's WM_CLOSE would (their owners unload); returns how many are
// still there.
std::size_t CloseThreadForms();
// Form windows of this process that exist now, whichever thread made them.
long LiveFormWindows();

}  // namespace ql::win32
