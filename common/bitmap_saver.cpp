/*
 * Saves a bitmap to a picture file with GDI+. SaveBitmapToFile starts a GDI+ session for the
 * length of the call. It then asks FindEncoder for an encoder whose extension list holds the
 * path's extension or, failing that, one whose MIME type matches the fallback format. Finally it
 * copies the bitmap into a GDI+ picture and saves it with that encoder.
 */
#include "common/bitmap_saver.h"

#include "common/text_convert.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <vector>

namespace {

// GDI+ counts its start-ups, so a session per save leaves other users of it alone.
class GdiplusSession {
public:
    // A failed startup is recorded, not thrown; callers check started() before any GDI+ call.
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        m_started = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    ~GdiplusSession()
    {
        // Shutdown must match a successful startup, whose token it needs.
        if (m_started)
            Gdiplus::GdiplusShutdown(m_token);
    }
    bool started() const { return m_started; }

private:
    ULONG_PTR m_token = 0;
    bool m_started = false;
};

const wchar_t* MimeTypeOf(BitmapFileFormat format)
{
    switch (format) {
    case BitmapFileFormat::bmp: return L"image/bmp";
    case BitmapFileFormat::jpeg: return L"image/jpeg";
    case BitmapFileFormat::gif: return L"image/gif";
    case BitmapFileFormat::png: return L"image/png";
    case BitmapFileFormat::none: break;
    }
    // none gives null, which makes FindEncoder skip the MIME fallback.
    return nullptr;
}

// The extension with its dot, lower-cased; empty when the file name has none.
std::wstring ExtensionOf(const std::wstring& path)
{
    const size_t nameStart = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    // A dot before the last separator belongs to a directory, as in "C:\dir.v2\shot", which yields
    // no extension.
    if (dot == std::wstring::npos || (nameStart != std::wstring::npos && dot < nameStart))
        return std::wstring();
    std::wstring extension = path.substr(dot);
    ToLowerW(extension);
    return extension;
}

// An encoder lists its extensions as "*.JPG;*.JPEG;*.JPE;*.JFIF".
bool ListsExtension(const wchar_t* patterns, const std::wstring& extension)
{
    std::wstring list = patterns ? patterns : L"";
    ToLowerW(list);
    size_t start = 0;
    // Example: "*.JPG;*.JPEG" lower-cased splits into "*.jpg" and "*.jpeg"; ".jpeg" matches only
    // the second, as the text after '*' must equal the extension exactly.
    while (start <= list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos)
            end = list.size();
        const std::wstring pattern = list.substr(start, end - start);
        if (pattern.size() > 1 && pattern[0] == L'*' && pattern.compare(1, std::wstring::npos, extension) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool FindEncoder(const std::wstring& extension, const wchar_t* fallbackMimeType, CLSID& encoder)
{
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0)
        return false;
    // The byte count covers the array and the strings its entries point into, so the buffer is
    // sized in bytes, not in entries.
    std::vector<unsigned char> storage(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return false;

    // Every encoder is searched by extension first, and the first to list it wins; the MIME type
    // is tried only when none does.
    if (!extension.empty()) {
        for (UINT i = 0; i < count; ++i) {
            if (ListsExtension(codecs[i].FilenameExtension, extension)) {
                encoder = codecs[i].Clsid;
                return true;
            }
        }
    }
    if (!fallbackMimeType)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, fallbackMimeType) == 0) {
            encoder = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

} // namespace

bool SaveBitmapToFile(HBITMAP bitmap, const std::wstring& path, BitmapFileFormat fallback)
{
    if (!bitmap || path.empty())
        return false;
    // Declared before the picture, so the picture is destroyed first, while GDI+ is still running.
    GdiplusSession session;
    if (!session.started())
        return false;
    CLSID encoder;
    if (!FindEncoder(ExtensionOf(path), MimeTypeOf(fallback), encoder))
        return false;
    // The picture copies the pixels; the handle is neither kept nor deleted.
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok)
        return false;
    return picture->Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
}
