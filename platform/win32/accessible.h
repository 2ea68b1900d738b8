// The accessible object a window serves to screen readers through
// WM_GETOBJECT: an alert with a name and a description, and a push button
// (the close image) whose default action closes the window.
#pragma once

#include "platform/win32/win32_api.h"

#include "platform/native.h"

namespace ql::win32 {

// Asks the window's owner what it is; false: nothing of its own.
using AccessibleInfoSource = bool (*)(HWND hwnd, AccessibleInfo* info);

// The answer to WM_GETOBJECT for OBJID_CLIENT, or 0 for the default
// procedure. The object asks source each time it is read, so it tells what
// the window shows now; once the window is gone it reports that.
LRESULT ServeAccessible(HWND hwnd, WPARAM wParam, AccessibleInfoSource source);

}  // namespace ql::win32
