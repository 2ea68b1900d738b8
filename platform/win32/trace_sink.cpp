// Where the trace goes on Windows. The user turns it on with the
// environment variable QUENLOW_TRACE or, when that is not set, the value
// "Trace" under HKEY_CURRENT_USER\Software\Quenlow: "debug" writes each
// line with OutputDebugString, any other text names a file that each line
// is appended to. Both are read once per process, by the first host thread
// that uses the component.
#include "platform/win32/win32_api.h"

#include <mutex>
#include <string>

#include "platform/trace.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/scoped_win.h"

namespace ql::win32 {
namespace {

constexpr wchar_t kVariable[] = L"QUENLOW_TRACE";
constexpr wchar_t kKey[] = L"Software\\Quenlow";
constexpr wchar_t kValue[] = L"Trace";

std::wstring FromEnvironment() {
    const DWORD size = ::GetEnvironmentVariableW(kVariable, nullptr, 0);
    if (size == 0) return {};
    std::wstring text(size, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(kVariable, text.data(), size);
    text.resize(got < size ? got : 0);
    return text;
}

std::wstring FromUserKey() {
    ScopedHKEY key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS) return {};
    wchar_t text[1024];
    DWORD bytes = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key.Get(), kValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    text[bytes / sizeof(wchar_t)] = L'\0';
    return text;
}

class Win32TraceSink final : public TraceSink {
public:
    explicit Win32TraceSink(std::wstring target) : target_(std::move(target)) {}

    void Write(std::u16string_view text) override {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        wchar_t prefix[64];
        ::swprintf(prefix, 64, L"%02u:%02u:%02u.%03u %lu/%lu Quenlow: ", now.wHour, now.wMinute, now.wSecond,
                   now.wMilliseconds, ::GetCurrentProcessId(), ::GetCurrentThreadId());
        std::wstring line = prefix;
        line.append(reinterpret_cast<const wchar_t*>(text.data()), text.size());
        if (_wcsicmp(target_.c_str(), L"debug") == 0) {
            line += L"\n";
            ::OutputDebugStringW(line.c_str());
            return;
        }
        line += L"\r\n";
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr,
                                                0, nullptr, nullptr);
        if (bytes <= 0) return;
        std::string utf8(static_cast<std::size_t>(bytes), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), bytes,
                              nullptr, nullptr);
        // Opened for each line: the trace is for failures, which are rare,
        // and several processes may append to one file.
        ScopedHandle file(::CreateFileW(target_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) return;
        DWORD written = 0;
        ::WriteFile(file.Get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }

private:
    std::wstring target_;
};

}  // namespace

void InstallTraceFromSettings() {
    // A static's own initialisation runs once, without std::call_once's
    // thread-local state.
    static const bool installed = [] {
        std::wstring target = FromEnvironment();
        if (target.empty()) target = FromUserKey();
        if (target.empty()) return false;
        // Lives as long as the module: the DLL unloads only once none of
        // its code runs any more.
        static Win32TraceSink sink(std::move(target));
        InstallTrace(&sink);
        return true;
    }();
    (void)installed;
}

}  // namespace ql::win32
