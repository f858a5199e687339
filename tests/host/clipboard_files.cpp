// Puts files on the prefix's clipboard as a file manager's copy does (a drop list), for the host's
// clipboard tests: clipboard_files [path...]; without a path the clipboard is left empty. It then
// prints "ready" and stays until its standard input ends: the clipboard belongs to the window
// station, which Wine ends with the last program that uses it. Exit code 0 when the clipboard held
// what was asked.
#include "tests/common/clipboard_writer.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

// DROPFILES, then each wide path with its NUL, then one more NUL.
std::string DropList(int count, wchar_t** paths)
{
    std::wstring names;
    for (int i = 0; i < count; ++i)
        names += std::wstring(paths[i]) + L'\0';
    names += L'\0';
    DROPFILES header = {};
    header.pFiles = sizeof header;
    header.fWide = TRUE;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    block.append(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(wchar_t));
    return block;
}

bool PutFiles(int count, wchar_t** paths)
{
    testing_support::ClipboardWriter clipboard;
    if (!clipboard.ready())
        return false;
    if (count == 0)
        return true;
    const std::string list = DropList(count, paths);
    return clipboard.PutBytes(CF_HDROP, list.data(), list.size());
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (!PutFiles(argc - 1, argv + 1))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
