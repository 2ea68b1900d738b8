// tlbinfo.exe: prints what a DLL's embedded type library and version
// resource say, in a stable text form for the tests to compare.
//
//   tlbinfo PATH
//
// Line per item; numbers in hex. Virtual-table slots are printed as slot
// indexes so that 32- and 64-bit builds print the same text, except for the
// library's syskind line.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each UTF-16 unit outside ASCII becomes one '?', so the output does not depend on the code page.
// A null pointer prints as "(none)", an empty string as nothing.
std::string Narrow(const wchar_t* text) {
    if (text == nullptr) return "(none)";
    std::string out;
    for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// A GUID in braces takes 38 characters and a terminator, so 40 is enough.
std::string GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return Narrow(text);
}

// Unwraps pointers by recursion: a pointer to a BSTR (VT_BSTR is 8) prints as "ptr(vt8)". Other
// types give just their number, so a user-defined type is not named.
std::string TypeText(ITypeInfo* info, const TYPEDESC& desc) {
    if (desc.vt == VT_PTR) return "ptr(" + TypeText(info, *desc.lptdesc) + ")";
    char buf[16];
    std::snprintf(buf, sizeof buf, "vt%d", desc.vt);
    return buf;
}

// Index -1 means the library itself, 0 and up one of its types.
void PrintDoc(ITypeLib* lib, int index) {
    BSTR name = nullptr, doc = nullptr, help = nullptr;
    DWORD context = 0;
    if (SUCCEEDED(lib->GetDocumentation(index, &name, &doc, &context, &help))) {
        std::printf("  name=%s doc=%s helpfile=%s helpcontext=%lu\n", Narrow(name).c_str(),
                    Narrow(doc).c_str(), Narrow(help).c_str(), context);
    }
    // SysFreeString accepts null, so this also holds when the call failed or a string is absent.
    SysFreeString(name);
    SysFreeString(doc);
    SysFreeString(help);
}

void PrintFunctions(ITypeInfo* info, const TYPEATTR* attr) {
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* func = nullptr;
        // A function skipped here still counts in the funcs= figure printed by PrintTypeInfo.
        if (FAILED(info->GetFuncDesc(i, &func))) continue;
        // GetNames puts the function's own name first and its parameter names after it. At most 8
        // are fetched, so names= never exceeds 8.
        BSTR names[8] = {};
        UINT count = 0;
        info->GetNames(func->memid, names, 8, &count);
        // oVft is a byte offset: 28 with 4-byte pointers and 56 with 8-byte pointers both print as
        // slot 7.
        std::printf("  func %s memid=%08lX invkind=%d funckind=%d callconv=%d slot=%d names=%u "
                    "result=%s flags=%X params=%d",
                    Narrow(names[0]).c_str(), static_cast<unsigned long>(func->memid),
                    func->invkind, func->funckind, func->callconv,
                    func->oVft / static_cast<int>(sizeof(void*)), count,
                    TypeText(info, func->elemdescFunc.tdesc).c_str(), func->wFuncFlags,
                    func->cParams);
        // The flags are a bit mask in hex: an [out, retval] parameter is 2 + 8 and prints as A.
        for (SHORT p = 0; p < func->cParams; ++p) {
            const ELEMDESC& e = func->lprgelemdescParam[p];
            std::printf(" [%s paramflags=%X]", TypeText(info, e.tdesc).c_str(),
                        e.paramdesc.wParamFlags);
        }
        std::printf("\n");
        // The caller owns the names. The descriptor is released last because TypeText follows
        // pointers into it.
        for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
        info->ReleaseFuncDesc(func);
    }
}

// Calls itself once more for a dual interface, with a label that tells the two halves apart. A
// failed GetTypeAttr prints nothing.
void PrintTypeInfo(ITypeInfo* info, const char* label) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return;
    std::printf("%s guid=%s kind=%d version=%d.%d typeflags=%X funcs=%u vars=%u impltypes=%u\n",
                label, GuidText(attr->guid).c_str(), attr->typekind, attr->wMajorVerNum,
                attr->wMinorVerNum, attr->wTypeFlags, attr->cFuncs, attr->cVars,
                attr->cImplTypes);
    // For a coclass these are its interfaces, for an interface its base. On a coclass, implflags=1
    // marks the default interface and 3 the default event source.
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        HREFTYPE ref = 0;
        INT flags = 0;
        ITypeInfo* base = nullptr;
        info->GetImplTypeFlags(i, &flags);
        // The reference number has meaning only to the type info that gave it, so both calls go
        // through info.
        if (SUCCEEDED(info->GetRefTypeOfImplType(i, &ref)) &&
            SUCCEEDED(info->GetRefTypeInfo(ref, &base))) {
            BSTR name = nullptr;
            base->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
            ITypeLib* baseLib = nullptr;
            UINT index = 0;
            // The base may live in another library, as IDispatch does; "?" stays when that library
            // cannot be reached.
            std::string from = "?";
            if (SUCCEEDED(base->GetContainingTypeLib(&baseLib, &index))) {
                BSTR libName = nullptr;
                baseLib->GetDocumentation(-1, &libName, nullptr, nullptr, nullptr);
                from = Narrow(libName);
                SysFreeString(libName);
                baseLib->Release();
            }
            std::printf("  implements %s from %s implflags=%X\n", Narrow(name).c_str(),
                        from.c_str(), flags);
            SysFreeString(name);
            base->Release();
        }
    }
    PrintFunctions(info, attr);
    // The interface half of a dual interface.
    if (attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL)) {
        // Index -1 asks a dual dispinterface for its vtable half. That half has kind
        // TKIND_INTERFACE, so the recursion stops after one level.
        HREFTYPE ref = 0;
        ITypeInfo* vtable = nullptr;
        if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) &&
            SUCCEEDED(info->GetRefTypeInfo(ref, &vtable))) {
            PrintTypeInfo(vtable, "  dual-interface");
            vtable->Release();
        }
    }
    // Must come after PrintFunctions and the dual test, which still read attr.
    info->ReleaseTypeAttr(attr);
}

void PrintVersion(const wchar_t* path) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) {
        std::printf("version none\n");
        return;
    }
    // VerQueryValueW returns pointers into this buffer, so it must outlive every use below and
    // nothing is freed separately.
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data())) return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
        std::printf("version file=%u.%u.%u.%u product=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                    LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                    LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
                    LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                    LOWORD(fixed->dwProductVersionLS));
    }
    WORD* translation = nullptr;
    // Four bytes make one pair of language and code page; only the first pair is used.
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &length) &&
        length >= 4) {
        std::printf("version translation=%04X,%u\n", translation[0], translation[1]);
        for (const wchar_t* key : {L"FileVersion", L"ProductVersion", L"InternalName",
                                   L"OriginalFilename"}) {
            wchar_t query[128];
            // The string table is keyed by both numbers in hex: language 0409 with code page 1200
            // gives "040904b0". The line above prints the code page in decimal.
            swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0],
                     translation[1], key);
            wchar_t* value = nullptr;
            // A string missing from the resource prints no line.
            if (VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length)) {
                std::printf("version %s=%s\n", Narrow(key).c_str(), Narrow(value).c_str());
            }
        }
    }
}

}  // namespace

// Exit code 2 means wrong usage, 1 that the type library did not load, and 0 that it did, even if
// some items could not be read.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tlbinfo PATH\n");
        return 2;
    }
    CoInitialize(nullptr);
    // Mapped as data, the DLL runs no code and its bitness need not match this program's.
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module != nullptr) {
        HRSRC typelib = FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB");
        std::printf("resource TYPELIB 1 %s\n", typelib != nullptr ? "present" : "missing");
        FreeLibrary(module);
    }
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the library without registering it, so the registry stays unchanged.
    HRESULT hr = LoadTypeLibEx(argv[1], REGKIND_NONE, &lib);
    if (FAILED(hr)) {
        std::printf("LoadTypeLibEx failed %08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    TLIBATTR* libAttr = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&libAttr))) {
        std::printf("library guid=%s version=%d.%d lcid=%lX flags=%X\n",
                    GuidText(libAttr->guid).c_str(), libAttr->wMajorVerNum,
                    libAttr->wMinorVerNum, static_cast<unsigned long>(libAttr->lcid),
                    libAttr->wLibFlags);
        // SYS_WIN32 prints as 1, SYS_WIN64 as 3.
        std::printf("syskind=%d\n", libAttr->syskind);
        lib->ReleaseTLibAttr(libAttr);
    }
    PrintDoc(lib, -1);
    UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        ITypeInfo* info = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info))) continue;
        // The name line comes before the typeinfo line it belongs to.
        PrintDoc(lib, static_cast<int>(i));
        PrintTypeInfo(info, "typeinfo");
        info->Release();
    }
    // The last interface has to be released before CoUninitialize.
    lib->Release();
    PrintVersion(argv[1]);
    CoUninitialize();
    return 0;
}
