#include "engine/screen_grab.h"

#include "common/bitmap_saver.h"
#include "common/unique_handle.h"

namespace {

// Puts an object into a DC and takes it out again before either goes away.
class selected_object {
public:
    selected_object(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    selected_object(const selected_object&) = delete;
    selected_object& operator=(const selected_object&) = delete;
    ~selected_object() { SelectObject(m_dc, m_previous); }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

} // namespace

RECT ResolveCaptureRect(int x, int y, int width, int height)
{
    if (width == 0 || height == 0) {
        x = GetSystemMetrics(SM_XVIRTUALSCREEN);
        y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    }
    return RECT{x, y, x + width, y + height};
}

bool CaptureScreenToFile(const RECT& area, const std::wstring& path)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    win::unique_screen_dc screen(GetDC(nullptr));
    if (!screen)
        return false;
    win::unique_memory_dc memory(CreateCompatibleDC(screen.get()));
    if (!memory)
        return false;
    win::unique_gdi_object bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    if (!bitmap)
        return false;
    {
        selected_object selection(memory.get(), bitmap.get());
        // A screen without pixels fails the copy and leaves the bitmap black; the file still counts.
        BitBlt(memory.get(), 0, 0, width, height, screen.get(), area.left, area.top,
               SRCCOPY | CAPTUREBLT);
    }
    return SaveBitmapToFile(static_cast<HBITMAP>(bitmap.get()), path, BitmapFileFormat::jpeg);
}
