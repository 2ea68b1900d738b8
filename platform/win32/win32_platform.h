// Entry points of the Win32 backend for the COM glue. This header includes
// no Windows header: the module instance travels as void*.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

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

// Reads a regular file on a local disk, of at most maxBytes (win32_os.cpp).
// identity (when given) names the file however its path is spelled; when
// seen says that identity was read before, the file is not read.
enum class LocalRead { kRead, kSeen, kRefused };
LocalRead ReadLocalDiskFile(const std::u16string& path, std::size_t maxBytes,
                            const std::function<bool(const std::u16string&)>& seen, std::string* contents,
                            std::u16string* identity = nullptr);
// A reader of one body's image files on a thread of its own (image_files.cpp).
std::unique_ptr<Os::ImageFiles> CreateImageFiles();
// Image readers' threads still running, stalled ones included: each holds
// the module until its last instruction.
long LiveImageWorkers();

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
