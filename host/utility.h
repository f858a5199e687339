// The host's small platform and string operations, and its own forms of the work folder
// (common/work_folder.h) and of the UTF-16 to ANSI conversion.
#pragma once

#include "common/work_folder.h"

#include <windows.h>

#include <string>
#include <vector>

// UTF-16 to the ANSI code page; empty for a null text or on failure. Characters the code page
// cannot hold become its default character.
std::string UnicodeToAnsi(const wchar_t* text);

class CUtility {
public:
    CUtility() = delete;

    // Appends the pieces between separators: empty pieces count, so the result gains at least one.
    static void SplitString(std::vector<std::wstring>& pieces, const std::wstring& text,
                            const wchar_t* separator);
    // The value, cut to 999 characters; empty when the file, section or key is missing.
    static std::wstring ReadIniString(const std::wstring& path, const std::wstring& section,
                                      const std::wstring& key);
    // Every occurrence from left to right, the search resuming after the inserted text. The text
    // is ANSI: an occurrence begins at a character, never at the second byte of a double-byte one.
    static void ReplaceAll(std::string& text, const char* search, const char* replacement);
    // A shell folder (CSIDL) in its short form; empty when the shell cannot give it.
    static std::wstring GetSpecialFolderPath(int folderId);
    // The local application-data folder, "\" and the name, created when missing.
    static std::wstring GetLocalAppDataSubFolder(const std::wstring& name);
    // The program's folder with a trailing backslash.
    static std::wstring GetModuleDirW();
    static std::wstring GetModulePathW();
    // Without leading and trailing ' '; a text of spaces only comes back unchanged.
    static std::string TrimSpaces(const std::string& text);
    // Dispatches the calling thread's queued messages; 1 when it took WM_QUIT off the queue.
    static int PumpMessages();
    static void CloseMutex(HANDLE mutex);

    // Command text decoding.
    // 0-15 for a hex digit, -1 for any other character.
    static char HexDigitValue(char character);
    // The byte of two hex digits (high, low); the digits are not checked.
    static char HexPairToByte(const char* digits);
    // "%XY" becomes the byte XY and '+' a space; an escape cut short by the end stays as it is.
    static std::string UrlDecode(const std::string& text);
    // Optional URL decoding, UTF-8 to the ANSI code page up to the first NUL, then the quotes
    // around braces, every backslash and a slash-and-quote after a closing brace are removed.
    static void DecodeCmdParam(std::string& text, bool urlDecode);
    static bool HasAuthKey(const std::string& text);
    static bool HasVersion(const std::string& text);
};
