// The scripting methods around a capture: the configured version, the plug-in's folder, saving a
// copy of the last picture through the save dialog, deleting a picture of the work folder and
// the cursor position.
#include "plugin/sonvik_capture_api.h"

#include "common/base64.h"
#include "common/clipboard_reader.h"
#include "common/installation_settings.h"
#include "common/relay_copy.h"
#include "common/text_convert.h"
#include "plugin/text_buffers.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <string>
#include <utility>

namespace {

constexpr wchar_t kVersionKey[] = L"version";
constexpr wchar_t kDefaultVersion[] = L"1.0.0.0";
constexpr DWORD kVersionCapacity = 1000;
constexpr size_t kPrefixBufferSize = 2048;
constexpr size_t kDialogBufferSize = 260; // file name, filter and desktop folder
constexpr wchar_t kDefaultExtension[] = L"png";
// "另存为" ("Save as").
constexpr wchar_t kSaveDialogTitle[] = L"\u53E6\u5B58\u4E3A";
constexpr DWORD kSaveDialogFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                                   OFN_NOREADONLYRETURN;
static_assert(kSaveDialogFlags == 0x8806, "the save dialog's flags");

enum SavePictureResult { kCopyFailed = 0, kSaved = 1, kCancelled = 2, kNothingToSave = 3 };

// The text after the path's last '.', when that '.' is past the first character.
std::wstring PictureExtension(const std::wstring& path)
{
    size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return kDefaultExtension;
    return path.substr(dot + 1);
}

// The prefix, fourteen digits of the local date and time, '.', the extension; cut to what the
// dialog's buffer holds.
std::wstring SuggestedFileName(const std::wstring& prefix, const std::wstring& extension)
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t digits[32];
    ::wsprintfW(digits, L"%4d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
    std::wstring name = prefix + digits + L"." + extension;
    if (name.size() > kDialogBufferSize - 1)
        name.resize(kDialogBufferSize - 1);
    return name;
}

// One pair "<ext> (*.<ext>)" and "*.<ext>", ended by an empty string, cut to the buffer's size.
std::wstring SaveFilter(const std::wstring& extension)
{
    std::wstring filter = extension + L" (*." + extension + L")";
    filter += L'\0';
    filter += L"*." + extension;
    filter += L'\0';
    if (filter.size() > kDialogBufferSize - 1)
        filter.resize(kDialogBufferSize - 1);
    filter.back() = L'\0';
    return filter; // the string's own terminator ends the list
}

std::wstring DesktopFolder()
{
    wchar_t folder[kDialogBufferSize] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_DESKTOP, FALSE))
        return std::wstring();
    return folder;
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// "X:\" and what follows: a path on a local drive, neither relative, nor UNC, nor "\\?\".
bool IsAbsoluteDrivePath(const std::wstring& path)
{
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\')
        return false;
    wchar_t drive = path[0];
    return (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
}

// The path made absolute with "." and ".." resolved; empty when it cannot be.
std::wstring FullPath(const std::wstring& path)
{
    DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return std::wstring();
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
    return full;
}

// The existing path with every short alias (NOTES~1.PNG) in its long form; empty when it cannot
// be resolved.
std::wstring LongPath(const std::wstring& path)
{
    if (path.empty())
        return std::wstring();
    DWORD length = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (length == 0)
        return std::wstring();
    std::wstring longForm(length, L'\0');
    length = ::GetLongPathNameW(path.c_str(), longForm.data(), length);
    if (length == 0 || length >= longForm.size())
        return std::wstring();
    longForm.resize(length);
    return longForm;
}

// A ':' past the drive's names a stream of a file ("desktop.ini:x.png"), whatever that file is.
bool HasStreamPart(const std::wstring& path)
{
    return path.find(L':', 2) != std::wstring::npos;
}

// The file's own name: absolute, "." and ".." resolved and short aliases in their long form (the
// alias of notes.pngx reads as a .PNG); empty for a stream of a file or a file that is not found.
std::wstring ResolvedFilePath(const std::wstring& path)
{
    std::wstring full = FullPath(path);
    if (HasStreamPart(full))
        return std::wstring();
    return LongPath(full);
}

// The folder in one form for comparing: absolute, "." and ".." resolved, short names in their
// long form, one trailing backslash (also for a drive root).
std::wstring CanonicalFolder(const std::wstring& folder)
{
    std::wstring full = FullPath(folder);
    if (std::wstring longForm = LongPath(full); !longForm.empty())
        full = std::move(longForm);
    while (!full.empty() && full.back() == L'\\')
        full.pop_back();
    return full + L"\\";
}

// Whether the picture lies directly in the work folder, where the plug-in writes for the page.
bool IsInWorkFolder(const std::wstring& path, const std::wstring& workDir)
{
    if (!IsAbsoluteDrivePath(workDir) || !IsAbsoluteDrivePath(path))
        return false;
    std::wstring parent = path.substr(0, path.find_last_of(L'\\') + 1);
    return SameTextIgnoringCase(CanonicalFolder(parent), CanonicalFolder(workDir));
}

} // namespace

FB::variant SonvikCaptureAPI::GetVersion()
{
    std::wstring path = GetPluginFolder() + L"\\" + kSettingsFileName;
    wchar_t version[kVersionCapacity] = {};
    ::GetPrivateProfileStringW(kSettingsSection, kVersionKey, kDefaultVersion, version,
                               kVersionCapacity, path.c_str());
    return FB::variant(std::wstring(version));
}

FB::variant SonvikCaptureAPI::GetLocation()
{
    return FB::variant(GetPluginFolder());
}

int SonvikCaptureAPI::SavePicture(const FB::variant& base64Prefix)
{
    std::wstring savePath;
    {
        std::lock_guard<std::mutex> lock(g_captureLock);
        savePath = m_savePath;
    }
    if (savePath.empty())
        return kNothingToSave;

    std::string text = base64Prefix.convert_cast<std::string>();
    char decoded[kPrefixBufferSize] = {};
    Base64DecodeToBuffer(decoded, sizeof(decoded), text.c_str(), text.size());
    std::wstring prefix = AnsiToUnicodeString(decoded);

    std::wstring extension = PictureExtension(savePath);
    std::wstring initialFolder = DesktopFolder();
    std::wstring filter = SaveFilter(extension);
    std::wstring defaultExtension = L"." + extension;
    wchar_t file[kDialogBufferSize] = {};
    std::wstring suggested = SuggestedFileName(prefix, extension);
    suggested.copy(file, suggested.size());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ::GetForegroundWindow();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = kDialogBufferSize;
    dialog.lpstrInitialDir = initialFolder.c_str();
    dialog.lpstrTitle = kSaveDialogTitle;
    dialog.Flags = kSaveDialogFlags;
    dialog.lpstrDefExt = defaultExtension.c_str();
    if (!::GetSaveFileNameW(&dialog))
        return kCancelled;

    std::lock_guard<std::mutex> lock(g_captureLock);
    return ::CopyFileW(m_savePath.c_str(), file, FALSE) ? kSaved : kCopyFailed;
}

void SonvikCaptureAPI::DeletePicture(const FB::variant& filePath)
{
    WriteLog("DeletePicture begin.");
    // The checks look at the name that is deleted.
    std::wstring path = ResolvedFilePath(filePath.convert_cast<std::wstring>());
    if (path.empty() || !HasClipboardImageExtension(path) || !IsInWorkFolder(path, m_workDir)) {
        WriteLog("DeletePicture ............");
        return;
    }
    ::DeleteFileW(path.c_str());
    WriteLog("DeletePicture end.");
}

FB::variant SonvikCaptureAPI::GetCursorPosition()
{
    POINT position{};
    if (!::GetCursorPos(&position))
        position = POINT{};
    return FB::variant(std::to_string(position.x) + "," + std::to_string(position.y));
}
