// launch_at.exe X Y PROGRAM [ARGS...]: runs PROGRAM with a start-up
// position (STARTF_USEPOSITION), which the system uses as the default
// position of the program's new overlapped windows, waits for it and
// exits with its exit status.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    std::wstring command;
    for (int i = 3; i < argc; ++i) {
        if (i > 3) command += L' ';
        command += L'"';
        command += argv[i];
        command += L'"';
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USEPOSITION;
    si.dwX = static_cast<DWORD>(_wtoi(argv[1]));
    si.dwY = static_cast<DWORD>(_wtoi(argv[2]));
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 3;
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
