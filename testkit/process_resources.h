// What a Wine test program reads of its own process: its windows, its GDI
// objects and its private memory.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

namespace qlwine {

struct WindowCount {
    DWORD pid;
    int count;
};
inline BOOL CALLBACK CountChild(HWND, LPARAM lParam) {
    ++reinterpret_cast<WindowCount*>(lParam)->count;
    return TRUE;
}
inline BOOL CALLBACK CountTop(HWND hwnd, LPARAM lParam) {
    auto* c = reinterpret_cast<WindowCount*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == c->pid) {
        ++c->count;
        EnumChildWindows(hwnd, CountChild, lParam);
    }
    return TRUE;
}
inline int OwnWindows() {
    WindowCount c{GetCurrentProcessId(), 0};
    EnumWindows(CountTop, reinterpret_cast<LPARAM>(&c));
    return c.count;
}

// The process's GDI handle table, where the platform publishes it in the
// process environment block (Windows, and Wine): 65536 entries of 24 bytes
// (object, owner, unique, type, flags, user pointer).
// types, when given, receives "type:count" pairs of the used entries, and
// cached the window device contexts, regions and surfaces among them. The
// component makes none of those: they are the platform's DC cache, which
// keeps as many window DCs as were ever in use at once (that depends on
// how paints nest under load, not on how many pop-ups were shown).
constexpr BYTE kGdiDc = 0x01, kGdiRegion = 0x04, kGdiSurface = 0x05;
// The process environment block, asked of ntdll rather than read through
// NtCurrentTeb(), whose segment read the compiler takes for an access to a
// zero-length array and warns about.
inline const BYTE* ProcessEnvironmentBlock() {
    struct BasicInformation {  // PROCESS_BASIC_INFORMATION's layout
        LONG_PTR exitStatus;
        const BYTE* peb;
        ULONG_PTR affinity, priority, pid, parentPid;
    } info{};
    using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    if (!query || query(GetCurrentProcess(), 0 /* ProcessBasicInformation */, &info, sizeof info, nullptr) != 0)
        return nullptr;
    return info.peb;
}

inline long GdiTableEntries(std::string* types = nullptr, long* cached = nullptr) {
    const BYTE* peb = ProcessEnvironmentBlock();
    if (peb == nullptr) return -1;
#ifdef _WIN64
    const BYTE* table = *reinterpret_cast<const BYTE* const*>(peb + 0xF8);
#else
    const BYTE* table = *reinterpret_cast<const BYTE* const*>(peb + 0x94);
#endif
    MEMORY_BASIC_INFORMATION info{};
    if (table == nullptr || VirtualQuery(table, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT)
        return -1;
    size_t readable = (static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize - table) / 24;
    size_t entries = readable < 65536 ? readable : 65536;
    long used = 0;
    long byType[256] = {};
    for (size_t i = 0; i < entries; ++i) {
        const BYTE* entry = table + i * 24;
        BYTE type = entry[14];
        BYTE extType = entry[12];
        if (type != 0 && (extType & 0x80) == 0) {  // stock objects are not the process's
            ++used;
            ++byType[type];
        }
    }
    if (cached) *cached = byType[kGdiDc] + byType[kGdiRegion] + byType[kGdiSurface];
    if (types) {
        char pair[32];
        for (int t = 0; t < 256; ++t) {
            if (!byType[t]) continue;
            std::snprintf(pair, sizeof pair, "%s%02x:%ld", types->empty() ? "" : ",", t, byType[t]);
            *types += pair;
        }
    }
    return used;
}

inline void PrintGui(const char* when) {
    HANDLE self = GetCurrentProcess();
    std::string types;
    long cached = 0;
    const long entries = GdiTableEntries(&types, &cached);
    // gdiown=: the entries less the DC cache's, which is where a leak of
    // the component's own fonts, bitmaps, brushes and memory DCs shows.
    const long own = entries < 0 ? -1 : entries - cached;
    std::printf("%s user=%lu\tgdi=%lu\twindows=%d\tgditable=%ld\tgdiown=%ld\tgdicache=%ld\tgditypes=%s\n", when,
                static_cast<unsigned long>(GetGuiResources(self, GR_USEROBJECTS)),
                static_cast<unsigned long>(GetGuiResources(self, GR_GDIOBJECTS)), OwnWindows(), entries, own,
                entries < 0 ? -1 : cached, types.empty() ? "-" : types.c_str());
}

// Committed private memory of the address space, the figure a task
// manager shows as private bytes.
inline unsigned long long PrivateBytes() {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION info{};
    const BYTE* at = nullptr;
    while (VirtualQuery(at, &info, sizeof info) == sizeof info) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        const BYTE* next = static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

}  // namespace qlwine
