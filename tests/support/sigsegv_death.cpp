// Ends the way a crash of Wine's own ends a start: after the program has run, the Linux process
// dies by SIGSEGV, which Wine turns into no exception. Wine passes a raw system call straight to
// the kernel, so the program restores the signal's default action and sends it to itself.
// Prints "ran" first, so that a caller can count the starts; with --silent, writes nothing, as a
// start that dies in Wine's preloader writes nothing.
// usage: sigsegv_death.exe [--silent]
#include <windows.h>

#include <cstdint>
#include <cwchar>

namespace {

// x86-64 Linux: system call numbers, and a register's width (a Windows long is narrower).
using Word = std::int64_t;
constexpr Word kLinuxRtSigaction = 13;
constexpr Word kLinuxGetpid = 39;
constexpr Word kLinuxKill = 62;
constexpr Word kSigsegv = 11;

Word LinuxSyscall(Word number, Word first = 0, Word second = 0, Word third = 0, Word fourth = 0)
{
    Word result;
    register Word tenth asm("r10") = fourth;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(first), "S"(second), "d"(third), "r"(tenth)
                 : "rcx", "r11", "memory");
    return result;
}

// The kernel's struct sigaction; all zero is the default action (SIG_DFL) with no flags.
struct KernelSigaction {
    std::uint64_t handler = 0;
    std::uint64_t flags = 0;
    std::uint64_t restorer = 0;
    std::uint64_t mask = 0;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || std::wcscmp(argv[1], L"--silent") != 0) {
        const char ran[] = "ran\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), ran, sizeof ran - 1, &written, nullptr);
    }
    const KernelSigaction defaultAction;
    LinuxSyscall(kLinuxRtSigaction, kSigsegv, reinterpret_cast<Word>(&defaultAction), 0,
                 sizeof defaultAction.mask);
    LinuxSyscall(kLinuxKill, LinuxSyscall(kLinuxGetpid), kSigsegv);
    return 1;
}
