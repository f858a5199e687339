// Puts a picture on the prefix's clipboard, as another program would, for the host's clipboard
// capture tests: clipboard_picture <width> <height>. Exit code 0 when the picture is there.
#include "common/unique_handle.h"
#include "tests/common/clipboard_writer.h"

#include <windows.h>

#include <cstdlib>
#include <utility>

namespace {

// A filled bitmap of the given size; null on failure.
win::unique_gdi_object MakePicture(int width, int height)
{
    win::unique_screen_dc screen(GetDC(nullptr));
    win::unique_gdi_object bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    win::unique_memory_dc canvas(CreateCompatibleDC(screen.get()));
    win::unique_gdi_object brush(CreateSolidBrush(RGB(40, 160, 220)));
    if (!bitmap || !canvas || !brush)
        return {};
    const HGDIOBJ previous = SelectObject(canvas.get(), bitmap.get());
    const RECT area{0, 0, width, height};
    FillRect(canvas.get(), &area, static_cast<HBRUSH>(brush.get()));
    SelectObject(canvas.get(), previous);
    return bitmap;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    if (width <= 0 || height <= 0)
        return 2;

    win::unique_gdi_object picture = MakePicture(width, height);
    if (!picture)
        return 1;
    testing_support::ClipboardWriter clipboard;
    if (!clipboard.ready() || !clipboard.PutBitmap(std::move(picture)))
        return 1;
    return 0;
}
