// quenlow-popup: shows one Quenlow pop-up from the command line.
//
// The component is loaded from the folder of this program and its class
// object is taken straight from DllGetClassObject, so nothing needs to be
// registered. The program then pumps messages until the component reports
// that no object and no pop-up window of it is left (DllCanUnloadNow), or
// returns at once with --no-wait.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const wchar_t kUsage[] =
    L"Usage: quenlow-popup --header TEXT (--body HTML | --body-file FILE|-) [options]\n"
    L"\n"
    L"Shows a Quenlow desktop pop-up and waits until it has closed.\n"
    L"\n"
    L"Options:\n"
    L"  --header TEXT       header line (bold)\n"
    L"  --body HTML         body, an HTML fragment\n"
    L"  --body-file FILE    read the body from a UTF-8 file; - reads standard input\n"
    L"  --icon NAME|N       critical, exclamation, information, question, guardblock,\n"
    L"                      mail, rss, close, none, or a number (default: guardblock)\n"
    L"  --time SECONDS      close after 1 to 65 seconds; 0 stays until closed (default 0)\n"
    L"  --width PX          width in pixels (at least 344)\n"
    L"  --height PX         height in pixels (at least 82)\n"
    L"  --opacity PERCENT   1 to 100; 100 is opaque (default: opaque, not layered)\n"
    L"  --no-wait           return at once; the pop-up lives while this process runs,\n"
    L"                      so it closes when the program exits\n"
    L"  --help              this text\n"
    L"\n"
    L"Exit status: 0 shown (and closed), 1 the component could not be used, 2 bad arguments.\n";

struct Options {
    std::wstring header;
    std::wstring body;
    bool haveBody = false;
    long icon = 5;
    long seconds = 0;
    long widthPx = 0;
    long heightPx = 0;
    long opacity = 0;
    bool noWait = false;
};

void Print(FILE* stream, const std::wstring& text) {
    // Console output in UTF-8 whatever the console's code page.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr,
                        nullptr);
    fwrite(utf8.data(), 1, utf8.size(), stream);
    fflush(stream);
}

int UsageError(const std::wstring& message) {
    Print(stderr, L"quenlow-popup: " + message + L"\nTry 'quenlow-popup --help'.\n");
    return kExitUsage;
}

bool ParseNumber(const std::wstring& text, long low, long high, long* value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    errno = 0;
    long v = wcstol(text.c_str(), &end, 10);
    if (errno != 0 || *end != L'\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

bool Utf8ToWide(const std::string& bytes, std::wstring* text) {
    if (bytes.empty()) {
        text->clear();
        return true;
    }
    size_t skip = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const char* data = bytes.data() + skip;
    int size = static_cast<int>(bytes.size() - skip);
    int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, nullptr, 0);
    if (chars <= 0 && size > 0) return false;
    text->assign(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, text->data(), chars);
    return true;
}

bool ReadBody(const std::wstring& file, std::wstring* body, std::wstring* error) {
    std::string bytes;
    FILE* in = file == L"-" ? stdin : _wfopen(file.c_str(), L"rb");
    if (!in) {
        *error = L"cannot read body file '" + file + L"'";
        return false;
    }
    if (in == stdin) _setmode(_fileno(stdin), _O_BINARY);
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    if (in != stdin) fclose(in);
    if (!Utf8ToWide(bytes, body)) {
        *error = L"body file '" + file + L"' is not valid UTF-8";
        return false;
    }
    return true;
}

bool IconCode(const std::wstring& name, long* code) {
    static const struct {
        const wchar_t* name;
        long code;
    } kIcons[] = {{L"critical", 1}, {L"exclamation", 2}, {L"information", 3}, {L"question", 4},
                  {L"guardblock", 5}, {L"mail", 6}, {L"rss", 7}, {L"close", 8}, {L"none", 99}};
    for (const auto& icon : kIcons)
        if (_wcsicmp(name.c_str(), icon.name) == 0) {
            *code = icon.code;
            return true;
        }
    return ParseNumber(name, -32768, 32767, code);
}

// Returns -1 when the arguments are fine, else the exit status.
int ParseArguments(int argc, wchar_t** argv, Options* options) {
    bool haveHeader = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        auto value = [&](std::wstring* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::wstring v;
        if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            Print(stdout, kUsage);
            return kExitOk;
        } else if (arg == L"--no-wait") {
            options->noWait = true;
        } else if (arg == L"--header") {
            if (!value(&options->header)) return UsageError(L"--header needs a text");
            haveHeader = true;
        } else if (arg == L"--body") {
            if (!value(&options->body)) return UsageError(L"--body needs an HTML text");
            options->haveBody = true;
        } else if (arg == L"--body-file") {
            if (!value(&v)) return UsageError(L"--body-file needs a file name or -");
            std::wstring error;
            if (!ReadBody(v, &options->body, &error)) return UsageError(error);
            options->haveBody = true;
        } else if (arg == L"--icon") {
            if (!value(&v) || !IconCode(v, &options->icon)) return UsageError(L"--icon: unknown icon '" + v + L"'");
        } else if (arg == L"--time") {
            if (!value(&v) || !ParseNumber(v, 0, 65, &options->seconds))
                return UsageError(L"--time takes 0 to 65 seconds");
        } else if (arg == L"--width") {
            if (!value(&v) || !ParseNumber(v, 1, 100000, &options->widthPx))
                return UsageError(L"--width takes a number of pixels");
        } else if (arg == L"--height") {
            if (!value(&v) || !ParseNumber(v, 1, 100000, &options->heightPx))
                return UsageError(L"--height takes a number of pixels");
        } else if (arg == L"--opacity") {
            if (!value(&v) || !ParseNumber(v, 1, 100, &options->opacity))
                return UsageError(L"--opacity takes 1 to 100 percent");
        } else {
            return UsageError(L"unknown argument '" + arg + L"'");
        }
    }
    if (!haveHeader && !options->haveBody) return UsageError(L"give at least --header or --body");
    return -1;
}

std::wstring ProgramFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            std::wstring p(path.data(), n);
            return p.substr(0, p.find_last_of(L"\\/") + 1);
        }
        path.resize(path.size() * 2);
    }
}

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

// The class identifier of Display, read from the component's own type library.
bool DisplayClsid(const std::wstring& dll, CLSID* clsid) {
    ITypeLib* lib = nullptr;
    if (FAILED(LoadTypeLibEx(dll.c_str(), REGKIND_NONE, &lib))) return false;
    bool found = false;
    for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n && !found; ++i) {
        TYPEKIND kind;
        if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS) continue;
        ITypeInfo* info = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info))) continue;
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attr))) {
            *clsid = attr->guid;
            found = true;
            info->ReleaseTypeAttr(attr);
        }
        info->Release();
    }
    lib->Release();
    return found;
}

HRESULT Put(IDispatch* object, const wchar_t* name, VARIANT value) {
    DISPID id;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                          nullptr);
}

HRESULT PutLong(IDispatch* object, const wchar_t* name, long v) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = v;
    return Put(object, name, value);
}

HRESULT PutString(IDispatch* object, const wchar_t* name, const std::wstring& text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    HRESULT hr = Put(object, name, value);
    VariantClear(&value);
    return hr;
}

HRESULT Call(IDispatch* object, const wchar_t* name) {
    DISPID id;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

long PixelsToTwips(long pixels, int dpi) { return MulDiv(pixels, 1440, dpi > 0 ? dpi : 96); }

int Run(const Options& options) {
    const std::wstring dll = ProgramFolder() + L"Quenlow.dll";
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) {
        Print(stderr, L"quenlow-popup: cannot load " + dll + L"\n");
        return kExitFailure;
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    auto canUnload =
        reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    CLSID clsid;
    if (!getClassObject || !canUnload || !DisplayClsid(dll, &clsid)) {
        Print(stderr, L"quenlow-popup: " + dll + L" is not a Quenlow component\n");
        return kExitFailure;
    }
    IClassFactory* factory = nullptr;
    IDispatch* display = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) {
        hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&display));
        factory->Release();
    }
    if (FAILED(hr) || !display) {
        Print(stderr, L"quenlow-popup: cannot create the Display object\n");
        return kExitFailure;
    }

    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    hr = PutLong(display, L"Icon", options.icon);
    if (SUCCEEDED(hr)) hr = PutString(display, L"Header", options.header);
    if (SUCCEEDED(hr)) hr = PutString(display, L"Body", options.body);
    if (SUCCEEDED(hr)) hr = PutLong(display, L"DisplayTimeSeconds", options.seconds);
    if (SUCCEEDED(hr)) hr = PutLong(display, L"PopupWidth", PixelsToTwips(options.widthPx, dpi));
    if (SUCCEEDED(hr)) hr = PutLong(display, L"PopupHeight", PixelsToTwips(options.heightPx, dpi));
    if (SUCCEEDED(hr)) hr = PutLong(display, L"TransparencyLevel", options.opacity);
    if (SUCCEEDED(hr)) hr = Call(display, L"Popup");
    display->Release();
    if (FAILED(hr)) {
        Print(stderr, L"quenlow-popup: the component refused the request\n");
        return kExitFailure;
    }
    if (options.noWait) return kExitOk;

    // The pop-up moves and closes through this thread's messages.
    UINT_PTR poll = SetTimer(nullptr, 0, 100, nullptr);
    MSG msg;
    while (canUnload() != S_OK && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, poll);
    return kExitOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    int status = ParseArguments(argc, argv, &options);
    if (status >= 0) return status;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return kExitFailure;
    status = Run(options);
    CoUninitialize();
    return status;
}
