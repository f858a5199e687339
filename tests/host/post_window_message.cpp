// Test helper: posts one message to the top-level window of a given class that a given process
// owns, as another program on the desktop would. Exit code 0 when posted, 1 when no such window.
// usage: post_window_message.exe <class name> <process id> <message> <wParam>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

struct Search {
    std::wstring className;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM argument)
{
    auto* search = reinterpret_cast<Search*>(argument);
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || search->className != className)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const std::string className = argv[1];
    Search search{std::wstring(className.begin(), className.end()),
                  static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)), nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return 1;
    const UINT message = static_cast<UINT>(std::strtoul(argv[3], nullptr, 10));
    const WPARAM wParam = static_cast<WPARAM>(std::strtoull(argv[4], nullptr, 10));
    return PostMessageW(search.found, message, wParam, 0) ? 0 : 1;
}
