/*
 * Copies a file by running the Relaycopy program that sits beside the plug-in library, and only in
 * the plug-in's build. RelayCopyFile trims both paths, joins the library's folder from
 * GetPluginFolder with the copier's name, builds one command line through RelayCopyCommandLine and
 * AppendQuotedArgument, then starts the copier hidden and blocks until it exits.
 */
#include "common/relay_copy.h"

#ifdef CAPTURE_PLUGIN_BUILD

#include "common/text_convert.h"
#include "common/unique_handle.h"

#include <windows.h>

namespace {

const wchar_t kRelayCopyFileName[] = L"\\Relaycopy.exe";
const DWORD kModuleNameCapacity = 260;

// Backslashes are literal unless a quote follows them: before an inner quote, and before the
// closing quote, they are doubled so that the quote keeps its meaning.
void AppendQuotedArgument(std::wstring& line, const std::wstring& argument)
{
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        if (unit == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += unit;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

std::wstring GetPluginFolder()
{
    HMODULE library = nullptr;
    // The address of this function finds the module that holds this code, so a library loaded into
    // another program yields its own path; the unchanged reference count leaves nothing to free.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&GetPluginFolder), &library))
        return std::wstring();
    wchar_t name[kModuleNameCapacity] = {};
    // If nothing is written, the zeroed buffer reads as an empty path, which has no backslash and
    // so gives an empty folder.
    GetModuleFileNameW(library, name, kModuleNameCapacity);
    const std::wstring path = name;
    const size_t lastBackslash = path.find_last_of(L'\\');
    if (lastBackslash == std::wstring::npos)
        return std::wstring();
    return path.substr(0, lastBackslash);
}

std::wstring RelayCopyCommandLine(const std::wstring& copierPath, const std::wstring& source,
                                  const std::wstring& destination)
{
    std::wstring line;
    AppendQuotedArgument(line, copierPath);
    line += L' ';
    AppendQuotedArgument(line, source);
    line += L' ';
    AppendQuotedArgument(line, destination);
    return line;
}

int RelayCopyFile(std::wstring source, std::wstring destination)
{
    TrimW(source);
    TrimW(destination);
    const std::wstring copierPath = GetPluginFolder() + kRelayCopyFileName;
    // Built in full however long: a shortened line would name a wrong destination.
    std::wstring commandLine = RelayCopyCommandLine(copierPath, source, destination);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence the non-const string; with no
    // application name, the first quoted token names the program.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 1;
    win::unique_handle_t processHandle(process.hProcess);
    win::unique_handle_t threadHandle(process.hThread);
    // Waiting without limit means the destination is complete, or absent, when this returns.
    WaitForSingleObject(processHandle.get(), INFINITE);
    return 1;
}

#endif
