// quenlow-popup: shows one Quenlow pop-up from the command line.
//
// The component is loaded from the folder of this program and its class
// object is taken straight from DllGetClassObject, so nothing needs to be
// registered. The program then pumps messages until the component reports
// that no object and no pop-up window of it is left (DllCanUnloadNow).
//
// A pop-up lives on the messages of the thread that showed it, so it cannot
// outlive its process. --no-wait therefore starts a detached copy of this
// program that shows the pop-up and waits for it; the first copy returns as
// soon as the pop-up is on screen.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ocidl.h>
#include <olectl.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/scoped_win.h"

using ql::win32::ComPtr;
using ql::win32::ScopedBstr;
using ql::win32::ScopedGetDC;
using ql::win32::ScopedHandle;
using ql::win32::ScopedKernelHandle;
using ql::win32::ScopedTypeAttr;

namespace {

// Callers branch on these numbers and the usage text repeats them, so a change here needs the same
// change there. Statuses 3 to 6 are set only by Listener::End, which does nothing without --wait.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// --wait: how the pop-up ended. Closing on time is the ordinary end.
constexpr int kExitClosedUser = 3;
constexpr int kExitClicked = 4;
constexpr int kExitLink = 5;
constexpr int kExitClosedOther = 6;

// Room for a body far larger than any pop-up shows, small enough that a
// runaway pipe cannot eat the memory.
constexpr size_t kMaxBodyBytes = 16u << 20;
// The default does not pass through ParseNumber, so it has to stay within the 0 to 65 that --time
// accepts. The usage text quotes it as 10.
constexpr long kDefaultSeconds = 10;

// The limits and defaults below are plain text and must be kept in step with ParseArguments,
// IconCode and Options. The floors of 344 and 82 pixels are not applied in this program: --width 1
// is accepted and handed on as given.
const wchar_t kUsage[] =
    L"Usage: quenlow-popup [--header TEXT] [--body HTML | --body-file FILE|-] [options]\n"
    L"\n"
    L"Shows a Quenlow desktop pop-up and waits until it has closed. Give a header,\n"
    L"a body, or both.\n"
    L"Quenlow.dll (and Pelmark.css) must lie beside this program; nothing needs\n"
    L"to be registered.\n"
    L"\n"
    L"Options:\n"
    L"  --header TEXT       header line (plain text)\n"
    L"  --body HTML         body, an HTML fragment\n"
    L"  --body-file FILE    read the body from a UTF-8 file; - reads standard input\n"
    L"  --icon NAME|N       critical, exclamation, information, question, guardblock,\n"
    L"                      mail, rss, close, none, or an icon code -32768..32767\n"
    L"                      (default: guardblock)\n"
    L"  --time SECONDS      close after 1 to 65 seconds; 0 stays until it is clicked\n"
    L"                      away (default 10)\n"
    L"  --width PX          width in pixels; below 344 counts as 344 (default 344)\n"
    L"  --height PX         height in pixels; below 82 counts as 82 (default 82)\n"
    L"  --opacity PERCENT   1 to 100 (default: opaque)\n"
    L"  --no-wait           return as soon as the pop-up is shown; a background copy\n"
    L"                      of this program keeps it alive until it closes\n"
    L"  --wait              print how the pop-up ended: \"closed: timeout\",\n"
    L"                      \"closed: user\" (its close image), \"clicked\" (the body),\n"
    L"                      \"link: ADDRESS\" or \"closed: other\" (a newer pop-up or\n"
    L"                      another program closed it); a click or a link closes it\n"
    L"  --links-to-stdout   a clicked link prints \"link: ADDRESS\" instead of opening\n"
    L"  --help              this text\n"
    L"\n"
    L"Options also take the form --name=VALUE. Texts are taken as Unicode.\n"
    L"Exit status: 0 the pop-up was shown (and has closed, unless --no-wait),\n"
    L"1 the body file could not be read or the component could not be used,\n"
    L"2 bad arguments; with --wait 0 closed: timeout, 3 closed: user, 4 clicked,\n"
    L"5 link, 6 closed: other.\n";

// Filled by ParseArguments and read by both ways of showing a pop-up. Listener keeps a reference
// to it, so the object has to outlive the listener; it lives in wmain for the whole run.
struct Options {
    std::wstring header;
    std::wstring body;
    // The code of guardblock in the table of IconCode, which makes it the default the usage text
    // promises.
    long icon = 5;
    long seconds = kDefaultSeconds;
    // In the two sizes and the opacity 0 means "not given". The parser accepts no 0 for them, so
    // the value cannot clash with a real request, and StartInBackground leaves out an option that
    // is still 0.
    long widthPx = 0;
    long heightPx = 0;
    long opacity = 0;
    bool noWait = false;
    bool wait = false;
    bool linksToStdout = false;
    // Set in the background copy: an inherited event to signal once the
    // pop-up has been shown.
    HANDLE shownEvent = nullptr;
};

// Writes text to a console or to a redirected stream, choosing by whether GetConsoleMode accepts
// the handle. The flush comes first because WriteConsoleW goes past the C runtime's buffer, and
// text still waiting there would otherwise appear after this text.
void Print(FILE* stream, const std::wstring& text) {
    fflush(stream);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // A console shows UTF-16 text whatever its code page.
        DWORD written;
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // Pipes and files get UTF-8.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
    // An empty text makes WideCharToMultiByte return 0. The string then stays empty, and the
    // second conversion is skipped.
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes,
                            nullptr, nullptr);
    // The trailing flush hands each message over at once, so a reader on a pipe sees a "link:"
    // line while the pop-up is still up, not when the program ends.
    fwrite(utf8.data(), 1, utf8.size(), stream);
    fflush(stream);
}

// Prints the message and returns the status, so that ParseArguments can report and leave in one
// return statement.
int UsageError(const std::wstring& message) {
    Print(stderr, L"quenlow-popup: " + message + L"\nTry 'quenlow-popup --help'.\n");
    return kExitUsage;
}

// A file that cannot be read is not a mistake in the arguments, so the
// message says why and does not point to --help.
int FileError(const std::wstring& message) {
    Print(stderr, L"quenlow-popup: " + message + L"\n");
    return kExitFailure;
}

// Accepts a decimal number from low to high, both included, and leaves *value alone on failure.
// The whole text must be used up: "12x" stops at the x and "abc" at its first letter, so both
// fail. Leading spaces and a sign pass, because wcstol takes them.
bool ParseNumber(const std::wstring& text, long low, long high, long* value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    // wcstol sets errno on overflow but does not clear it on success, so an older error would make
    // a good number look bad.
    errno = 0;
    long v = wcstol(text.c_str(), &end, 10);
    if (errno != 0 || *end != L'\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

// Converts strictly: one malformed sequence fails the whole text instead of being replaced. A
// leading byte order mark is dropped, so input that holds nothing else gives an empty text and
// success. ReadBody checks its size limit first, which keeps the length well within an int.
bool Utf8ToWide(const std::string& bytes, std::wstring* text) {
    size_t skip = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const char* data = bytes.data() + skip;
    int size = static_cast<int>(bytes.size() - skip);
    text->clear();
    // MultiByteToWideChar treats a length of 0 as an error, but an empty body is valid input.
    if (size == 0) return true;
    // The first call only measures, the second fills a buffer of exactly that size. Both need the
    // same flags, or the count may not match.
    int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, nullptr, 0);
    if (chars <= 0) return false;
    text->assign(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, text->data(), chars);
    return true;
}

// The counterpart of Utf8ToWide for the pipe to the background copy. With flags of 0 an unpaired
// surrogate becomes the replacement character, so the strict conversion at the other end still
// accepts the result.
std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr,
                        nullptr);
    return utf8;
}

// Why a body file cannot be opened, in the words a user acts on.
std::wstring OpenFailure(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return L"it does not exist";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return L"access is denied";
    default:
        return L"error " + std::to_wstring(code);
    }
}

// Reads the whole body into memory and converts it. On failure it returns false with a complete
// message in *error and prints nothing itself; the caller passes that message to FileError.
bool ReadBody(const std::wstring& file, std::wstring* body, std::wstring* error) {
    const bool fromStdin = file == L"-";
    if (!fromStdin) {
        // Asking for the attributes first gives a Windows error code that OpenFailure can put into
        // words, and lets a folder be told apart from a file that is denied.
        const DWORD attributes = GetFileAttributesW(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            *error = L"cannot read the body file '" + file + L"': " + OpenFailure(GetLastError());
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            *error = L"cannot read the body file '" + file + L"': it is a folder, not a file";
            return false;
        }
    }
    FILE* in = fromStdin ? stdin : _wfopen(file.c_str(), L"rb");
    if (!in) {
        *error = L"cannot read the body file '" + file + L"': " +
                 (errno == EACCES ? std::wstring(L"access is denied") : OpenFailure(GetLastError()));
        return false;
    }
    // Text mode would turn CR LF into LF and take a Ctrl-Z byte as the end of input. The "rb"
    // above does the same for a named file.
    if (fromStdin) _setmode(_fileno(stdin), _O_BINARY);
    std::string bytes;
    char buffer[65536];
    size_t n;
    // The limit is tested before each append, so bytes can pass it by at most one buffer. That
    // excess is what the size check further down detects: input of exactly 16 MB passes, one byte
    // more is refused.
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0 && bytes.size() <= kMaxBodyBytes)
        bytes.append(buffer, n);
    // Has to be read before fclose, after which the stream may no longer be used. Standard input
    // is left open because it was not opened here.
    const bool failed = ferror(in) != 0;
    if (!fromStdin) fclose(in);
    const std::wstring what = fromStdin ? std::wstring(L"standard input") : L"the body file '" + file + L"'";
    if (failed) {
        *error = L"cannot read " + what;
        return false;
    }
    if (bytes.size() > kMaxBodyBytes) {
        *error = what + L" is larger than 16 MB";
        return false;
    }
    if (!Utf8ToWide(bytes, body)) {
        *error = what + L" is not valid UTF-8";
        return false;
    }
    return true;
}

// Names are tried first and without regard to case, so "Mail" gives 6. Anything else must be a
// number from -32768 to 32767, and "99" therefore means the same as "none".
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
    bool haveBody = false;
    // Options are handled strictly from left to right and the first error ends the run. A repeated
    // --header, --icon or --time simply overwrites the earlier value, while a second body is
    // refused.
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        std::wstring inlineValue;
        bool hasInline = false;
        // Splits --name=VALUE at the first equals sign, so --body=<a href=x> keeps the later one
        // in its value. An argument without leading dashes is never split.
        if (arg.rfind(L"--", 0) == 0) {
            size_t eq = arg.find(L'=');
            if (eq != std::wstring::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
                hasInline = true;
            }
        }
        std::wstring v;
        // Fetches the value of the current option: the inline part if there is one, otherwise the
        // next argument, moving i past it. That argument is taken whatever it looks like, so
        // "--header --wait" shows the text "--wait". It returns false only when the arguments have
        // run out.
        auto value = [&](std::wstring* out) {
            if (hasInline) {
                *out = inlineValue;
                return true;
            }
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        auto flag = [&] { return !hasInline; };
        if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            Print(stdout, kUsage);
            return kExitOk;
        } else if (arg == L"--no-wait") {
            if (!flag()) return UsageError(L"--no-wait takes no value");
            options->noWait = true;
        } else if (arg == L"--wait" || arg == L"--links-to-stdout") {
            if (!flag()) return UsageError(arg + L" takes no value");
            (arg == L"--wait" ? options->wait : options->linksToStdout) = true;
        } else if (arg == L"--header") {
            if (!value(&options->header)) return UsageError(L"--header needs a text");
            // Remembers that the option was given, not that it holds text: --header "" counts as a
            // header and passes the check at the end.
            haveHeader = true;
        } else if (arg == L"--body") {
            if (haveBody) return UsageError(L"give only one of --body and --body-file");
            if (!value(&options->body)) return UsageError(L"--body needs an HTML text");
            haveBody = true;
        } else if (arg == L"--body-file") {
            if (haveBody) return UsageError(L"give only one of --body and --body-file");
            if (!value(&v)) return UsageError(L"--body-file needs a file name, or - for standard input");
            std::wstring error;
            // The body is read while arguments are still being parsed, so an unreadable file is
            // reported before the component is touched. With --no-wait it is also this first
            // process that consumes standard input; the copy gets the text through a pipe.
            if (!ReadBody(v, &options->body, &error)) return FileError(error);
            haveBody = true;
        } else if (arg == L"--icon") {
            if (!value(&v)) return UsageError(L"--icon needs a name or a number");
            if (!IconCode(v, &options->icon))
                return UsageError(L"--icon: unknown icon '" + v +
                                  L"' (critical, exclamation, information, question, guardblock, mail, rss, "
                                  L"close, none or -32768..32767)");
        } else if (arg == L"--time") {
            // If the value is missing altogether, v is still empty and the message ends in ''.
            if (!value(&v) || !ParseNumber(v, 0, 65, &options->seconds))
                return UsageError(L"--time takes 0 to 65 seconds, not '" + v + L"'");
        } else if (arg == L"--width" || arg == L"--height") {
            long* pixels = arg == L"--width" ? &options->widthPx : &options->heightPx;
            if (!value(&v) || !ParseNumber(v, 1, 10000, pixels))
                return UsageError(arg + L" takes 1 to 10000 pixels, not '" + v + L"'");
        } else if (arg == L"--opacity") {
            if (!value(&v) || !ParseNumber(v, 1, 100, &options->opacity))
                return UsageError(L"--opacity takes 1 to 100 percent, not '" + v + L"'");
        } else if (arg == L"--shown-event") {
            // Internal: passed by --no-wait to its background copy.
            long handle = 0;
            if (!value(&v) || !ParseNumber(v, 1, 0x7FFFFFFF, &handle))
                return UsageError(L"--shown-event is internal to --no-wait");
            // An inherited handle has the same numeric value in the child, so the number alone
            // identifies the event. Windows keeps handle values within 32 bits, which lets them
            // travel as a long even in a 64-bit build.
            options->shownEvent = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle));
        } else {
            // Quotes argv[i] because arg may already have been cut at its equals sign.
            return UsageError(std::wstring(L"unknown argument '") + argv[i] + L"'");
        }
    }
    if (!haveHeader && !haveBody) return UsageError(L"give --header, --body or --body-file");
    // The background copy's output goes nowhere.
    if (options->noWait && (options->wait || options->linksToStdout))
        return UsageError(std::wstring(options->wait ? L"--wait" : L"--links-to-stdout") +
                          L" needs the pop-up's own process: not with --no-wait");
    return -1;
}

// Returns the full path of the running program, or an empty string if Windows cannot tell.
std::wstring ProgramPath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A path that does not fit is cut off and the returned length equals the buffer size. Only
        // a smaller result is complete; otherwise the buffer doubles, from 260 to 520 and so on,
        // and the call is repeated.
        if (n < path.size()) return std::wstring(path.data(), n);
        path.resize(path.size() * 2);
    }
}

std::wstring ProgramFolder() {
    std::wstring p = ProgramPath();
    // Keeps the trailing separator, so "C:\Tools\quenlow-popup.exe" gives "C:\Tools\" and a file
    // name can be appended directly.
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// The system's text for an error code. Some texts name the object they are
// about with an insert ("Bad EXE format for %1."): subject fills every
// insert; without one, inserts stay as they are rather than being read
// from arguments that were never passed.
std::wstring SystemMessage(DWORD code, const std::wstring& subject = {}) {
    wchar_t* text = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
    DWORD_PTR inserts[9];
    // Every slot points at the same text, so it does not matter which insert number a message
    // uses. The pointers are borrowed from subject, which lives until the function returns.
    for (DWORD_PTR& insert : inserts) insert = reinterpret_cast<DWORD_PTR>(subject.c_str());
    if (subject.empty())
        flags |= FORMAT_MESSAGE_IGNORE_INSERTS;
    else
        flags |= FORMAT_MESSAGE_ARGUMENT_ARRAY;
    // With ALLOCATE_BUFFER the function stores a new buffer in text, which is why the address of
    // the pointer is passed and LocalFree releases it. If it fails, text stays null and the
    // message falls back to "error N".
    FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0,
                   subject.empty() ? nullptr : reinterpret_cast<va_list*>(inserts));
    std::wstring message = text ? text : L"";
    if (text) LocalFree(text);
    // System texts end in a line break, which would split the sentences the callers build around
    // them.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (message.empty()) message = L"error " + std::to_wstring(code);
    return message;
}

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

// The class identifier of Display, read from the component's own type
// library, so this program follows the DLL beside it.
bool DisplayClsid(const std::wstring& dll, CLSID* clsid) {
    ComPtr<ITypeLib> lib;
    // REGKIND_NONE reads the type library without writing to the registry.
    if (FAILED(LoadTypeLibEx(dll.c_str(), REGKIND_NONE, lib.Out()))) return false;
    for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
        TYPEKIND kind;
        // A type that cannot be read is skipped like one of another kind; only running out of
        // types makes the search fail.
        if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS) continue;
        ComPtr<ITypeInfo> info;
        if (FAILED(lib->GetTypeInfo(i, info.Out()))) continue;
        ScopedBstr name;
        if (FAILED(info->GetDocumentation(MEMBERID_NIL, name.Out(), nullptr, nullptr, nullptr)) || !name ||
            wcscmp(name.Get(), L"Display") != 0)
            continue;
        ScopedTypeAttr attr(info.Get());
        if (!attr) continue;
        *clsid = attr->guid;
        return true;
    }
    return false;
}

// Sets a property by name through late binding. The caller keeps ownership of value: whatever it
// holds is released by the caller after the call, as PutString does.
HRESULT Put(IDispatch* object, const wchar_t* name, VARIANT value) {
    DISPID id;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // Automation requires the new value of a property put to be passed as a named argument with
    // this special identifier; without it the call is not a valid property put.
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
    // Allocated with an explicit length, so an empty text still yields a real BSTR. A null result
    // therefore means only that memory ran out.
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!value.bstrVal) return E_OUTOFMEMORY;
    HRESULT hr = Put(object, name, value);
    VariantClear(&value);
    return hr;
}

// Calls a method that takes no arguments and discards its result.
HRESULT Call(IDispatch* object, const wchar_t* name) {
    DISPID id;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

// ShowPopup: as Popup, and the pop-up's number.
HRESULT CallForNumber(IDispatch* object, const wchar_t* name, long* number) {
    DISPID id;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
    // Converts in place, so the number arrives as a long whichever integer type the component
    // returned. *number is written only if both the call and the conversion succeed.
    if (SUCCEEDED(hr)) hr = VariantChangeType(&result, &result, 0, VT_I4);
    if (SUCCEEDED(hr)) *number = result.lVal;
    VariantClear(&result);
    return hr;
}

// Asks each visible window of the thread to close and leaves hidden ones alone. The message is
// posted, not sent, so the event handler that led here returns to the component before the window
// begins to close. TRUE keeps the enumeration going.
BOOL CALLBACK CloseVisible(HWND hwnd, LPARAM) {
    if (IsWindowVisible(hwnd)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

// Hears the pop-up's events (--wait, --links-to-stdout). The pop-up is the
// only one of this process, so every event is about it.
class Listener final : public IDispatch {
public:
    explicit Listener(const Options& options) : options_(options) {}
    // Answers only for IUnknown and IDispatch. It calls no AddRef, since the count below is
    // constant.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Releasing the last reference destroys nothing, so the connection must end before the object
    // goes out of scope. ShowAndWait calls Unadvise for this once its event loop has ended.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    // Receives the events as late-bound calls on the thread that pumps messages. Unknown
    // identifiers, missing arguments and unexpected argument types are tolerated, and the answer
    // is S_OK either way.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        const UINT n = params ? params->cArgs : 0;
        // The arguments come last first.
        auto arg = [&](UINT i) -> VARIANT* { return i < n ? &params->rgvarg[n - 1 - i] : nullptr; };
        if (id == kClicked) {
            End(L"clicked", kExitClicked);
        } else if (id == kLinkClicked) {
            VARIANT* address = arg(1);
            VARIANT* handled = arg(2);
            const std::wstring link = address && address->vt == VT_BSTR && address->bstrVal
                                          ? std::wstring(address->bstrVal, SysStringLen(address->bstrVal))
                                          : std::wstring();
            // The flag is an output argument passed by reference. Setting it tells the component
            // that the link has been dealt with; with --wait alone it is left as it came.
            if (options_.linksToStdout && handled && handled->vt == (VT_BOOL | VT_BYREF))
                *handled->pboolVal = VARIANT_TRUE;
            // With --wait the link becomes the outcome, which ShowAndWait prints at the end.
            // Printing it here as well would show it twice when both options are given.
            if (options_.wait) End(L"link: " + link, kExitLink);
            else if (options_.linksToStdout) Print(stdout, L"link: " + link + L"\n");
        } else if (id == kClosed) {
            VARIANT* reason = arg(1);
            // A missing or differently typed reason counts as 0 and so ends up as "closed: other".
            const long why = reason && reason->vt == VT_I4 ? reason->lVal : 0;
            if (why == 1) End(L"closed: timeout", kExitOk);
            else if (why == 2) End(L"closed: user", kExitClosedUser);
            else End(L"closed: other", kExitClosedOther);
            // Set even when End ignored the event, because this flag is what ends the first
            // message loop in ShowAndWait.
            closed = true;
        }
        return S_OK;
    }

    bool closed = false;  // the pop-up has gone
    std::wstring outcome;
    int status = kExitOk;

private:
    static constexpr DISPID kClicked = 2;
    static constexpr DISPID kLinkClicked = 3;
    static constexpr DISPID kClosed = 4;

    // The first of a click, a link and a close is how the pop-up ended; a
    // click or a link then closes it.
    void End(const std::wstring& what, int exitStatus) {
        // An outcome that is not empty has already been decided. After a click, WM_CLOSE leads to
        // a closing event as well; that one stops here, so the result stays "clicked" with status
        // 4.
        if (!options_.wait || !outcome.empty()) return;
        outcome = what;
        status = exitStatus;
        if (!closed) EnumThreadWindows(GetCurrentThreadId(), CloseVisible, 0);
    }

    const Options& options_;
};

// Connects listener to the object's events; the connection point, or null.
ComPtr<IConnectionPoint> Listen(IDispatch* object, IDispatch* listener, DWORD* cookie) {
    // Asks the object itself which event interface is its default source, so no identifier of it
    // is fixed here. If any step fails, the result is null and the smart pointers release what was
    // obtained so far.
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    ComPtr<IProvideClassInfo2> info;
    GUID events{};
    if (FAILED(object->QueryInterface(IID_IProvideClassInfo2, info.OutVoid())) ||
        FAILED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events)) ||
        FAILED(object->QueryInterface(IID_IConnectionPointContainer, container.OutVoid())) ||
        FAILED(container->FindConnectionPoint(events, point.Out())) || FAILED(point->Advise(listener, cookie)))
        return {};
    return point;
}

// The component converts with the horizontal factor for both axes, so the
// pixels given here are turned into twips the same way.
long PixelsToTwips(long pixels, int dpi) { return MulDiv(pixels, 1440, dpi > 0 ? dpi : 96); }

// The module is never freed, so both function pointers stay valid until the process ends.
struct Component {
    HMODULE module = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadFn canUnload = nullptr;
    CLSID clsid{};
};

// Loads the component and fills in all fields, or prints the reason and returns false. Both ways
// of starting use it, so --no-wait reports a missing or unsuitable DLL in the first process, where
// the message can still be seen.
bool LoadComponent(Component* component) {
    const std::wstring dll = ProgramFolder() + L"Quenlow.dll";
    if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Print(stderr, L"quenlow-popup: " + dll + L" is missing; it must lie beside this program\n");
        return false;
    }
    // With this flag Windows looks for the DLL's own dependencies in the DLL's folder first. It is
    // meant for full paths, which ProgramFolder supplies.
    component->module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!component->module) {
        // Saved at once, since later calls may overwrite the thread's last error.
        DWORD error = GetLastError();
#ifdef _WIN64
        const wchar_t* other = L" (it is built for the other bitness, 32-bit: run the "
                               L"quenlow-popup.exe of the package's x86 folder, or put the x64 "
                               L"folder's Quenlow.dll here)";
#else
        const wchar_t* other = L" (it is built for the other bitness, 64-bit: run the "
                               L"quenlow-popup.exe of the package's x64 folder, or put the x86 "
                               L"folder's Quenlow.dll here)";
#endif
        std::wstring hint = error == ERROR_BAD_EXE_FORMAT ? other : L"";
        Print(stderr, L"quenlow-popup: cannot load " + dll + L": " + SystemMessage(error, dll) + hint + L"\n");
        return false;
    }
    component->getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(component->module, "DllGetClassObject")));
    component->canUnload = reinterpret_cast<CanUnloadFn>(
        reinterpret_cast<void*>(GetProcAddress(component->module, "DllCanUnloadNow")));
    if (!component->getClassObject || !component->canUnload || !DisplayClsid(dll, &component->clsid)) {
        Print(stderr, L"quenlow-popup: " + dll + L" is not a Quenlow component\n");
        return false;
    }
    return true;
}

// Creates the object, sets its properties, shows the pop-up and pumps messages until the component
// has nothing left. It needs COM initialised on this thread, and it must stay on this thread
// throughout.
int ShowAndWait(const Options& options) {
    Component component;
    if (!LoadComponent(&component)) return kExitFailure;
    ComPtr<IDispatch> display;
    {
        // The inner block releases the class factory before any waiting starts, so it cannot count
        // as a live object of the component in the final loop.
        ComPtr<IClassFactory> factory;
        HRESULT hr = component.getClassObject(component.clsid, IID_IClassFactory, factory.OutVoid());
        if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_IDispatch, display.OutVoid());
        if (FAILED(hr) || !display) {
            Print(stderr, L"quenlow-popup: cannot create the Display object: " + SystemMessage(hr) + L"\n");
            return kExitFailure;
        }
    }

    int dpi = 96;
    {
        ScopedGetDC screen(nullptr);
        if (screen) dpi = GetDeviceCaps(screen.Get(), LOGPIXELSX);
    }

    // Every property is written, so nothing depends on what the thread's
    // settings held before.
    HRESULT hr = PutLong(display.Get(), L"Icon", options.icon);
    // The chain stops at the first failure and hr keeps that error, which is reported once after
    // the show step.
    if (SUCCEEDED(hr)) hr = PutString(display.Get(), L"Header", options.header);
    if (SUCCEEDED(hr)) hr = PutString(display.Get(), L"Body", options.body);
    if (SUCCEEDED(hr)) hr = PutLong(display.Get(), L"DisplayTimeSeconds", options.seconds);
    // At 96 dpi, 400 pixels become 400 * 1440 / 96 = 6000 twips; at 120 dpi they become 4800. A
    // size that was not given stays 0.
    if (SUCCEEDED(hr)) hr = PutLong(display.Get(), L"PopupWidth", PixelsToTwips(options.widthPx, dpi));
    if (SUCCEEDED(hr)) hr = PutLong(display.Get(), L"PopupHeight", PixelsToTwips(options.heightPx, dpi));
    if (SUCCEEDED(hr)) hr = PutLong(display.Get(), L"TransparencyLevel", options.opacity);
    const bool listen = options.wait || options.linksToStdout;
    Listener listener(options);
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (SUCCEEDED(hr) && listen) {
        // Connected before the pop-up is shown, so that no early event is missed.
        point = Listen(display.Get(), &listener, &cookie);
        if (!point) {
            Print(stderr, L"quenlow-popup: the component beside this program has no events (--wait and "
                          L"--links-to-stdout need a newer Quenlow.dll)\n");
            return kExitFailure;
        }
    }
    long number = 0;
    if (SUCCEEDED(hr)) hr = listen ? CallForNumber(display.Get(), L"ShowPopup", &number) : Call(display.Get(), L"Popup");
    // The pop-up lives on without the object; the component may unload
    // once it has closed. A listener keeps the object until then.
    if (!listen) display.Reset();
    if (FAILED(hr)) {
        Print(stderr, L"quenlow-popup: the component refused the request: " + SystemMessage(hr) + L"\n");
        return kExitFailure;
    }
    if (options.shownEvent) {
        // Signalled only after the show call succeeded. On each failure above, the process ends
        // without it, and the waiting first copy learns of that from the exit instead.
        SetEvent(options.shownEvent);
        CloseHandle(options.shownEvent);
    }

    // The pop-up moves and closes through this thread's messages; the timer
    // wakes the loop so that the component is asked again even when no
    // message arrives.
    UINT_PTR poll = SetTimer(nullptr, 0, 100, nullptr);
    MSG msg;
    // Runs only with a listener. GetMessageW returns 0 for WM_QUIT and -1 for an error, so the
    // comparison with 0 ends the loop in both cases.
    while (listen && !listener.closed && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The connection and the object are given up before the next loop. That loop waits for the
    // component to report that no object is left, which these references would prevent.
    if (point) point->Unadvise(cookie);
    point.Reset();
    display.Reset();
    // Asked again after every message. The timer posts one about every 100 ms, so an idle thread
    // cannot sleep on in GetMessageW after the component has become free.
    while (component.canUnload() != S_OK && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, poll);
    if (!options.wait) return kExitOk;
    Print(stdout, listener.outcome + L"\n");
    return listener.status;
}

// One argument quoted for CommandLineToArgvW and the C runtime.
std::wstring Quote(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows these backslashes, so they are doubled; otherwise a text ending in
    // a backslash would escape that quote and swallow the next argument.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// --no-wait: checks that the component is usable here, then hands the
// request to a detached copy of this program (the body through a pipe, so
// that standard input and long bodies work) and waits until that copy has
// shown the pop-up or given up.
int StartInBackground(const Options& options) {
    Component component;
    if (!LoadComponent(&component)) return kExitFailure;

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Manual reset and initially unset. It is inheritable because the copy signals it through the
    // number on its command line.
    ScopedKernelHandle shown(CreateEventW(&inherit, TRUE, FALSE, nullptr));
    ScopedKernelHandle readEnd, writeEnd;
    if (!shown || !CreatePipe(readEnd.Out(), writeEnd.Out(), &inherit, 0)) {
        Print(stderr, L"quenlow-popup: cannot start the background copy: " + SystemMessage(GetLastError()) + L"\n");
        return kExitFailure;
    }
    // If the copy inherited the write end too, its own handle would keep the pipe open and its
    // read of standard input would never reach the end.
    SetHandleInformation(writeEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    // The copy must not hold this process's output open, or a caller that
    // reads it would wait for the pop-up after all.
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        // Handle inheritance is all or nothing in the CreateProcessW call below: every inheritable
        // handle is copied, even though the startup data names other standard handles.
        HANDLE h = GetStdHandle(which);
        if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    }
    ScopedHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr));

    const std::wstring self = ProgramPath();
    // --body-file - is passed even when there is no body; the copy then reads an empty text.
    // --no-wait is not passed on, so the copy shows the pop-up itself.
    std::wstring command = Quote(self) + L" --header " + Quote(options.header) + L" --body-file -" +
                           L" --icon " + std::to_wstring(options.icon) + L" --time " +
                           std::to_wstring(options.seconds) + L" --shown-event " +
                           std::to_wstring(reinterpret_cast<INT_PTR>(shown.Get()));
    if (options.widthPx) command += L" --width " + std::to_wstring(options.widthPx);
    if (options.heightPx) command += L" --height " + std::to_wstring(options.heightPx);
    if (options.opacity) command += L" --opacity " + std::to_wstring(options.opacity);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd.Get();
    startup.hStdOutput = nul.Get();
    startup.hStdError = nul.Get();
    PROCESS_INFORMATION process{};
    // CreateProcessW may modify the command line, so it gets a writable, terminated buffer of its
    // own.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    BOOL started = CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE,
                                  DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                                  &process);
    // Taken before the handles are closed, because closing them may change the last error.
    DWORD startError = GetLastError();
    // The copy holds its own ends now.
    readEnd.Reset();
    nul.Reset();
    if (!started) {
        Print(stderr, L"quenlow-popup: cannot start the background copy: " + SystemMessage(startError) + L"\n");
        return kExitFailure;
    }
    const std::string body = WideToUtf8(options.body);
    size_t sent = 0;
    while (sent < body.size()) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(body.size() - sent, 65536));
        // A failed write most likely means that the copy has ended. The loop just stops, and the
        // wait below finds out the exit status.
        if (!WriteFile(writeEnd.Get(), body.data() + sent, chunk, &n, nullptr) || n == 0) break;
        sent += n;
    }
    writeEnd.Reset();  // the copy reads to the end

    ScopedKernelHandle thread(process.hThread), child(process.hProcess);
    HANDLE waits[] = {shown.Get(), child.Get()};
    // If both are signalled the lower index wins, so a copy that showed its pop-up and ended
    // quickly still counts as a success. The wait gives up after 120 seconds.
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, 120000);
    int status = kExitOk;
    if (which != WAIT_OBJECT_0) {
        DWORD code = kExitFailure;
        if (which == WAIT_OBJECT_0 + 1) GetExitCodeProcess(child.Get(), &code);
        Print(stderr, L"quenlow-popup: the background copy could not show the pop-up (exit status " +
                          std::to_wstring(code) + L"); run without --no-wait to see why\n");
        // A copy that ended with 0 but never signalled has shown nothing, so 0 must not be passed
        // on as success. Other statuses pass through, for example 2 for bad arguments; a timeout
        // leaves the code at 1.
        status = code == kExitOk ? kExitFailure : static_cast<int>(code);
    }
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    int status = ParseArguments(argc, argv, &options);
    // ParseArguments returns -1 to go on. Zero is a finished run too, after --help.
    if (status >= 0) return status;
    if (options.noWait) return StartInBackground(options);
    // A single-threaded apartment fits a pop-up that lives on this thread's messages.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Print(stderr, L"quenlow-popup: cannot initialise COM\n");
        return kExitFailure;
    }
    status = ShowAndWait(options);
    // All COM pointers are local to ShowAndWait and have been released when it returns, as they
    // must be before COM is shut down.
    CoUninitialize();
    return status;
}
