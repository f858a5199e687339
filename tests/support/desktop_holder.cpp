// Keeps the prefix's desktop up for a whole test run. Wine starts its desktop process for the
// first program that needs a desktop, and that process inherits the program's standard output and
// error; a test runner then waits for the end of that output until the desktop ends, minutes
// later. Started once with its output sent nowhere, this program is the desktop's first user and
// keeps it until the prefix's server ends the run. Writes the file it is given once the desktop
// is up; ends at once when another holder already keeps the desktop.
// usage: desktop_holder.exe <ready file>
#include "common/unique_handle.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    const win::unique_handle_t holder(CreateMutexW(nullptr, FALSE, L"capture-bridge-desktop-holder"));
    if (!holder)
        return 1;
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;
    GetDesktopWindow();
    if (!win::unique_file(CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)))
        return 1;
    // No window of its own: the queue only has to answer what is sent to every thread.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
