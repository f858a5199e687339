// Test helper: keeps a program's message loops busy, as other programs on the desktop may. Posts
// WM_NULL to every top-level window of the given class whose process runs the given program,
// once a millisecond, until its standard input ends. Prints "kept busy: <process id>" the first
// time it posts to a process's window; exit code 1, with a line on standard error, when it found
// no window to keep busy.
// usage: busy_window.exe <class name> <program path>
#include "common/unique_handle.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

namespace {

struct Target {
    std::wstring className;
    std::wstring program;
    std::set<DWORD> keptBusy;
};

bool RunsProgram(DWORD processId, const std::wstring& program)
{
    win::unique_handle_t process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return false;
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    return QueryFullProcessImageNameW(process.get(), 0, image, &size) && lstrcmpiW(image, program.c_str()) == 0;
}

BOOL CALLBACK PostIfTarget(HWND window, LPARAM argument)
{
    auto* target = reinterpret_cast<Target*>(argument);
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (target->className != className || !RunsProgram(owner, target->program))
        return TRUE;
    if (PostMessageW(window, WM_NULL, 0, 0) && target->keptBusy.insert(owner).second) {
        std::printf("kept busy: %lu\n", owner);
        std::fflush(stdout);
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    Target target{argv[1], argv[2], {}};
    std::atomic<bool> inputEnded{false};
    std::thread watcher([&inputEnded] {
        char buffer[64];
        DWORD read = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        }
        inputEnded = true;
    });
    while (!inputEnded) {
        EnumWindows(PostIfTarget, reinterpret_cast<LPARAM>(&target));
        Sleep(1);
    }
    watcher.join();
    if (target.keptBusy.empty()) {
        std::fprintf(stderr, "busy_window: found no %ls window of %ls to keep busy\n",
                     target.className.c_str(), target.program.c_str());
        return 1;
    }
    return 0;
}
