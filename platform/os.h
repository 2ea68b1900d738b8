// The window-manager, shell and kernel calls the component makes, one
// object per host thread. Each method stands for the platform call of the
// same name and keeps its meaning; results follow the platform (0 or false
// for failure). Handles of windows of other threads and processes are valid
// arguments everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace ql {

class Os {
public:
    virtual ~Os() = default;

    // user32 ------------------------------------------------------------
    using EnumWindowsProc = int (*)(Hwnd hWnd, std::intptr_t lParam);
    // Calls proc for every top-level window of the desktop, in z-order,
    // until proc returns 0.
    virtual bool EnumWindows(EnumWindowsProc proc, std::intptr_t lParam) = 0;
    virtual int GetWindowTextLengthA(Hwnd hWnd) = 0;
    // Copies at most maxCount - 1 bytes and a NUL; returns bytes copied.
    virtual int GetWindowTextA(Hwnd hWnd, char* buffer, int maxCount) = 0;
    virtual int GetClassNameA(Hwnd hWnd, char* buffer, int maxCount) = 0;
    virtual int IsWindowVisible(Hwnd hWnd) = 0;
    virtual bool GetWindowPlacement(Hwnd hWnd, WindowPlacement* placement) = 0;
    // SystemParametersInfoA(SPI_GETWORKAREA, 0, rect, 0).
    virtual bool SystemParametersInfoWorkArea(Rect* rect) = 0;
    virtual std::int32_t GetWindowLongA(Hwnd hWnd, int index) = 0;
    virtual std::int32_t SetWindowLongA(Hwnd hWnd, int index, std::int32_t value) = 0;
    virtual bool SetLayeredWindowAttributes(Hwnd hWnd, Colour key, std::uint8_t alpha,
                                            std::uint32_t flags) = 0;
    virtual bool SetWindowPos(Hwnd hWnd, Hwnd insertAfter, int x, int y, int cx, int cy,
                              std::uint32_t flags) = 0;
    virtual bool MoveWindow(Hwnd hWnd, int x, int y, int width, int height, bool repaint) = 0;
    virtual bool PostMessageA(Hwnd hWnd, std::uint32_t msg, std::uintptr_t wParam,
                              std::intptr_t lParam) = 0;
    // LoadCursorA(NULL, id): a system cursor.
    virtual CursorHandle LoadCursorA(int id) = 0;
    virtual CursorHandle SetCursor(CursorHandle cursor) = 0;
    // The modal message box of the forms layer; returns the button pressed.
    virtual int MessageBox(Hwnd owner, const std::u16string& text, const std::u16string& title,
                           std::uint32_t style) = 0;
    // Places text on the clipboard (copy of a selection in the body).
    virtual void SetClipboardText(const std::u16string& text) = 0;

    // shell32 -----------------------------------------------------------
    // Null pointers stand for the platform's NULL arguments.
    virtual std::intptr_t ShellExecuteA(Hwnd owner, const char* operation, const char* file,
                                        const char* parameters, const char* directory,
                                        int showCmd) = 0;

    // kernel32 ----------------------------------------------------------
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // found is false when the variable is not set.
    virtual std::u16string GetEnvironmentVariable(std::u16string_view name, bool* found) = 0;
    virtual LocalTime GetLocalTime() = 0;
    // The user's time separator (":" by default).
    virtual std::u16string TimeSeparator() = 0;
    // Conversions through the system's ANSI code page; unrepresentable
    // characters become the code page's substitution character.
    virtual std::u16string AnsiToUnicode(std::string_view bytes) = 0;
    virtual std::string UnicodeToAnsi(std::u16string_view text) = 0;
    // Full path of the component's own file, with backslashes.
    virtual std::u16string ModulePath() = 0;
    // Reads a whole file; false when it cannot be read.
    virtual bool ReadFile(const std::u16string& path, std::string* contents) = 0;

    // Link and image policy ---------------------------------------------
    // What the component opens or reads on behalf of a body. The defaults
    // refuse (nothing exists, every type is dangerous, nothing is opened),
    // so a double that does not give them opens and reads nothing.

    // ShellExecuteW: the wide form, so that an address outside the ANSI
    // code page reaches the shell intact.
    virtual std::intptr_t ShellExecuteW(Hwnd /*owner*/, const char16_t* /*operation*/,
                                        const char16_t* /*file*/, const char16_t* /*parameters*/,
                                        const char16_t* /*directory*/, int /*showCmd*/) {
        return 0;
    }
    // SHOpenFolderAndSelectItems: opens the folder of path in the shell
    // with that file selected, without running anything; false when it
    // could not.
    virtual bool OpenFolderAndSelect(const std::u16string& /*path*/) { return false; }
    // GetDriveTypeW of a root ("C:\\"); 0 (DRIVE_UNKNOWN) when it cannot tell.
    static constexpr std::uint32_t kDriveRemovable = 2;
    static constexpr std::uint32_t kDriveFixed = 3;
    static constexpr std::uint32_t kDriveRemote = 4;
    static constexpr std::uint32_t kDriveCdrom = 5;
    static constexpr std::uint32_t kDriveRamdisk = 6;
    virtual std::uint32_t GetDriveTypeW(const std::u16string& /*root*/) { return 0; }
    // GetFileAttributesW; kNoFileAttributes when the path names nothing.
    static constexpr std::uint32_t kNoFileAttributes = 0xFFFFFFFFu;
    static constexpr std::uint32_t kFileAttributeDirectory = 0x10;
    static constexpr std::uint32_t kFileAttributeDevice = 0x40;
    static constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;
    virtual std::uint32_t GetFileAttributesW(const std::u16string& /*path*/) { return kNoFileAttributes; }
    // AssocIsDangerous: the shell holds files of this type (".exe") unsafe.
    virtual bool AssocIsDangerous(const std::u16string& /*extension*/) { return true; }
    // A user's setting: a REG_SZ value of a key under HKEY_CURRENT_USER;
    // false when there is none. ("Registry" in this code names the list of
    // tagged pop-ups, so the Windows registry's reads are called settings.)
    virtual bool ReadUserSettingString(const std::u16string& /*key*/, const std::u16string& /*name*/,
                                       std::u16string* /*value*/) {
        return false;
    }
    // The first count bytes of a file (fewer when it is shorter); false
    // when it cannot be opened as a file on a disk.
    virtual bool ReadFileStart(const std::u16string& /*path*/, std::size_t /*count*/, std::string* /*bytes*/) {
        return false;
    }
    // Reads a regular file on a local disk, of at most maxBytes; false for
    // anything else (a network drive, a device, a pipe, a directory, a
    // link) and for a larger file. Never waits on a peer.
    virtual bool ReadLocalFile(const std::u16string& /*path*/, std::size_t /*maxBytes*/,
                               std::string* /*contents*/) {
        return false;
    }

    // The image files of one body, read off the caller's thread: a file
    // system may stall an open or a read for as long as it likes (a link
    // to a dead share looks like a plain file on some platforms), and the
    // host's thread must not wait for it.
    class ImageFiles {
    public:
        virtual ~ImageFiles() = default;
        enum class Outcome : std::uint8_t {
            kRead,     // bytes hold the file
            kAgain,    // this reader read the same file before, under any spelling
            kRefused,  // not a regular file on a local disk, or larger than maxBytes
            kLate,     // no answer within waitMs; this and every later read show nothing
        };
        // Reads the regular local file at path, of at most maxBytes, waiting
        // at most waitMs. identity names the file however it is spelled
        // (set for kRead and kAgain).
        virtual Outcome Read(const std::u16string& path, std::size_t maxBytes, std::uint32_t waitMs,
                             std::u16string* identity, std::string* bytes) = 0;
    };
    // A reader for one body's images; null where nothing may be read.
    virtual std::unique_ptr<ImageFiles> NewImageFiles() { return nullptr; }

    // Message loop --------------------------------------------------------
    // Dispatches the thread's pending messages once, then returns.
    virtual void DoEvents() = 0;
    // Milliseconds of a monotonic clock (virtual on the simulated desktop).
    virtual std::uint64_t TickCount() = 0;

    // Where windows stand, and what changed on the desktop ----------------
    // The defaults are what a platform that cannot tell answers: nothing is
    // known, so the callers look for themselves.
    // GetWindowRect: the window's rectangle in screen coordinates.
    virtual bool GetWindowRect(Hwnd hWnd, Rect* rect) {
        (void)hWnd;
        (void)rect;
        return false;
    }
    // SetWindowRgn with a rectangle: the window shows only that part of
    // itself (window coordinates); null shows it whole again.
    virtual bool SetWindowRgn(Hwnd hWnd, const Rect* part, bool redraw) {
        (void)hWnd;
        (void)part;
        (void)redraw;
        return false;
    }
    // Starts (on) or ends (off) this thread's watch of the top-level windows
    // of every process. True only while the platform reports every creation
    // and every retitling of such a window to TakeDesktopChanges.
    virtual bool WatchDesktop(bool on) {
        (void)on;
        return false;
    }
    // Hands over the top-level windows reported created or retitled since
    // the last call and forgets them; false when more came than were kept
    // (any window may then have changed).
    virtual bool TakeDesktopChanges(std::vector<Hwnd>* windows) {
        if (windows) windows->clear();
        return false;
    }

    // The desktop's pop-up slots, one holder at a time across every
    // process of the session: true when this thread now holds them (it
    // never waits long for a holder that does not let go). A platform
    // without such a lock answers true.
    virtual bool LockPopupSlots() { return true; }
    virtual void UnlockPopupSlots() {}
};

}  // namespace ql
