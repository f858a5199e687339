#include "host/utility.h"

#include "common/replace_all.h"
#include "host/ansi_text.h"

#include <shlobj.h>

#include <io.h>
#include <memory>
#include <new>

namespace {

constexpr size_t kIniBufferSize = 1024;
// The size handed to the profile reader: a longer value comes back cut to one less.
constexpr DWORD kIniReadSize = 1000;

struct ItemIdListFree {
    void operator()(ITEMIDLIST* list) const noexcept { CoTaskMemFree(list); }
};
using unique_item_id_list = std::unique_ptr<ITEMIDLIST, ItemIdListFree>;

std::wstring FolderOf(const std::wstring& path)
{
    const size_t backslash = path.rfind(L'\\');
    if (backslash == std::wstring::npos)
        return std::wstring();
    return path.substr(0, backslash + 1);
}

} // namespace

std::string UnicodeToAnsi(const wchar_t* text)
{
    if (!text)
        return std::string();
    const int count = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (count == 0)
        return std::string();
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[count + 1]());
    if (!buffer)
        return std::string();
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer.get(), count, nullptr, nullptr) == 0)
        return std::string();
    return std::string(buffer.get());
}

void CUtility::SplitString(std::vector<std::wstring>& pieces, const std::wstring& text,
                           const wchar_t* separator)
{
    const size_t separatorLength = separator ? wcslen(separator) : 0;
    // An empty separator would match everywhere: the text stays one piece.
    if (separatorLength == 0) {
        pieces.push_back(text);
        return;
    }
    size_t position = 0;
    for (size_t hit = text.find(separator, position); hit != std::wstring::npos;
         hit = text.find(separator, position)) {
        pieces.push_back(text.substr(position, hit - position));
        position = hit + separatorLength;
    }
    pieces.push_back(text.substr(position));
}

std::wstring CUtility::ReadIniString(const std::wstring& path, const std::wstring& section,
                                     const std::wstring& key)
{
    wchar_t value[kIniBufferSize] = {};
    GetPrivateProfileStringW(section.c_str(), key.c_str(), nullptr, value, kIniReadSize, path.c_str());
    return value;
}

void CUtility::ReplaceAll(std::string& text, const char* search, const char* replacement)
{
    // A hit inside a double-byte character is no match.
    ReplaceEveryOccurrence(text, search, replacement, AnsiCharLength);
}

std::wstring CUtility::GetSpecialFolderPath(int folderId)
{
    unique_item_id_list list;
    {
        PIDLIST_ABSOLUTE raw = nullptr;
        if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, &raw)) || !raw)
            return std::wstring();
        list.reset(raw);
    }
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(list.get(), path))
        return std::wstring();
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path, shortPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return shortPath;
}

std::wstring CUtility::GetLocalAppDataSubFolder(const std::wstring& name)
{
    const std::wstring path = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA) + L"\\" + name;
    if (_waccess(path.c_str(), 0) != 0)
        _wmkdir(path.c_str());
    return path;
}

std::wstring CUtility::GetModuleDirW() { return FolderOf(GetModulePathW()); }

std::wstring CUtility::GetModulePathW()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::string CUtility::TrimSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return text;
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

int CUtility::PumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        GetMessageW(&message, nullptr, 0, 0);
        if (message.message == WM_QUIT)
            return 1;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

void CUtility::CloseMutex(HANDLE mutex)
{
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}
