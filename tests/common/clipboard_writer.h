// Puts content on the Wine prefix's real clipboard for the tests, the way another program would.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace testing_support {

// "HTML Format" data in its real layout: a header of byte offsets, then the page around the
// fragment. The offsets have a fixed width, so the header's length is known before they are.
inline std::string MakeHtmlFormat(const std::string& fragment)
{
    const std::string before = "<html><body>\r\n<!--StartFragment-->";
    const std::string after = "<!--EndFragment-->\r\n</body>\r\n</html>";
    const char* layout = "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\n"
                         "StartFragment:%010zu\r\nEndFragment:%010zu\r\n";
    const size_t headerLength = static_cast<size_t>(std::snprintf(nullptr, 0, layout, size_t(0), size_t(0),
                                                                  size_t(0), size_t(0)));
    const size_t startFragment = headerLength + before.size();
    const size_t endFragment = startFragment + fragment.size();
    const size_t endHtml = endFragment + after.size();
    std::string header(headerLength + 1, '\0');
    std::snprintf(&header[0], header.size(), layout, headerLength, endHtml, startFragment, endFragment);
    header.resize(headerLength);
    return header + before + fragment + after;
}

// Owns the clipboard from construction until Close (or destruction), through a window of its
// own: a clipboard emptied without an owner window takes no data.
class ClipboardWriter {
public:
    ClipboardWriter()
    {
        m_window = CreateWindowExW(0, L"STATIC", L"clipboard test owner", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, nullptr, nullptr);
        // Another process of the prefix may hold the clipboard for a moment.
        for (int attempt = 0; attempt < 200 && !m_open; ++attempt) {
            m_open = OpenClipboard(m_window) != FALSE;
            if (!m_open)
                Sleep(10);
        }
        if (m_open)
            m_emptied = EmptyClipboard() != FALSE;
    }
    ClipboardWriter(const ClipboardWriter&) = delete;
    ClipboardWriter& operator=(const ClipboardWriter&) = delete;
    ~ClipboardWriter()
    {
        Close();
        if (m_window)
            DestroyWindow(m_window);
    }

    bool ready() const { return m_open && m_emptied; }

    bool PutBytes(UINT format, const void* bytes, size_t size)
    {
        win::unique_hglobal block(GlobalAlloc(GMEM_MOVEABLE, size ? size : 1));
        if (!block)
            return false;
        {
            win::global_lock lock(block.get());
            if (!lock.data())
                return false;
            if (size)
                std::memcpy(lock.data(), bytes, size);
        }
        if (!SetClipboardData(format, block.get()))
            return false;
        block.release();  // the clipboard owns it now
        return true;
    }

    bool PutRegistered(const wchar_t* formatName, const std::string& bytes)
    {
        // With its terminating NUL, as programs put text formats there.
        return PutBytes(RegisterClipboardFormatW(formatName), bytes.c_str(), bytes.size() + 1);
    }

    bool PutText(const std::wstring& text)
    {
        return PutBytes(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }

    // The clipboard takes the bitmap over.
    bool PutBitmap(win::unique_gdi_object bitmap)
    {
        if (!SetClipboardData(CF_BITMAP, bitmap.get()))
            return false;
        bitmap.release();
        return true;
    }

    void Close()
    {
        if (m_open)
            CloseClipboard();
        m_open = false;
    }

private:
    HWND m_window = nullptr;
    bool m_open = false;
    bool m_emptied = false;
};

} // namespace testing_support
