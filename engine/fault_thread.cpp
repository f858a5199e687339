#include "engine/fault_thread.h"

#include "common/unique_handle.h"

namespace {

// Read through a volatile pointer, so that the compiler cannot see the null and replace the
// write with a trap instruction: the fault must be a real access violation.
int* volatile g_faultAddress = nullptr;

DWORD WINAPI FaultingThread(void*)
{
    *g_faultAddress = 0;
    return 0;
}

} // namespace

bool StartFaultingThread()
{
    win::unique_handle_t thread(CreateThread(nullptr, 0, &FaultingThread, nullptr, 0, nullptr));
    return static_cast<bool>(thread);
}
