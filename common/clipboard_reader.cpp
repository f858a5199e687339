/*
 * Reads the clipboard through OLE by trying one kind of data after another: rich-edit XML, the
 * HTML fragment, a GDI bitmap, a DIB, then the first dropped file. Each reader fetches one medium
 * into an owner that frees it when the reader returns, and writes into the caller's result. The
 * first reader that reports success ends the search. Whatever was read then loses its CR and LF
 * characters, and an allocation or length failure while reading leaves an empty result.
 * ParseQQRichEditFormat walks the rich-edit XML and takes the first picture element's file path.
 */
#include "common/clipboard_reader.h"

#include "common/bitmap_saver.h"
#include "common/com_owners.h"
#include "common/dib_bitmap.h"
#include "common/html_to_text.h"
#include "common/text_convert.h"
#include "common/unique_handle.h"
#include "common/utf8_text.h"
#include "common/xml_document.h"

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

const wchar_t* const g_clipboardImageExtensions[5] = {L".jpg", L".jpeg", L".bmp", L".png", L".gif"};

namespace {

const wchar_t kRichEditFormatName[] = L"QQ_Unicode_RichEdit_Format";
const wchar_t kHtmlFormatName[] = L"HTML Format";
// Only an Info element carrying this version is searched for pictures.
const int kRichEditVersion = 1001;
// EditElement type values that name a picture file; the animated-GIF type also sets isGif.
const int kRichEditPicture = 1;
const int kRichEditAnimatedGif = 5;
// Size of the name buffer handed to DragQueryFileW, in characters.
const UINT kDroppedNameCapacity = 260;

// OLE stays initialised for the call; an earlier initialisation on this thread (S_FALSE)
// is balanced as well.
class OleSession {
public:
    // The HRESULT is kept so that the destructor uninitialises only after a call that succeeded; a
    // failed initialisation leaves nothing to undo.
    OleSession() : m_result(OleInitialize(nullptr)) {}
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;
    ~OleSession()
    {
        if (m_result == S_OK || m_result == S_FALSE)
            OleUninitialize();
    }

private:
    HRESULT m_result;
};

// The clipboard's data in one medium of the kind asked for.
bool GetClipboardMedium(IDataObject* data, UINT format, DWORD tymed, win::unique_stgmedium& medium)
{
    // No target device, the content aspect and lindex -1, which asks for all of the data.
    FORMATETC request = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, tymed};
    if (FAILED(data->GetData(&request, medium.put())))
        return false;
    // GetData may answer in another medium than the one asked for; callers read hGlobal or
    // hBitmap, so a mismatch counts as failure, and the owner still frees what arrived.
    return (*medium).tymed == tymed;
}

// A block's text up to its first NUL, never past the block's end.
std::string BlockText(const win::global_lock& lock)
{
    const char* text = static_cast<const char*>(lock.data());
    const void* nul = std::memchr(text, '\0', lock.size());
    // For example, an 8-byte block holding "abc\0" gives "abc"; a block with no NUL gives all 8
    // bytes.
    return std::string(text, nul ? static_cast<const char*>(nul) : text + lock.size());
}

bool ReadRichEdit(IDataObject* data, std::wstring& result, bool& isGif)
{
    win::unique_stgmedium medium;
    if (!GetClipboardMedium(data, RegisterClipboardFormatW(kRichEditFormatName), TYMED_HGLOBAL, medium))
        return false;
    std::wstring xml;
    {
        // The block is unlocked at the end of this scope, before the XML is parsed and before the
        // medium is freed on return.
        win::global_lock lock((*medium).hGlobal);
        if (!lock.data())
            return false;
        xml = Utf8ToWideString(BlockText(lock).c_str());
    }
    // An empty block returns false, so the HTML reader is tried next.
    return !xml.empty() && ParseQQRichEditFormat(xml.c_str(), result, isGif) != 0;
}

bool ReadHtml(IDataObject* data, std::wstring& result)
{
    win::unique_stgmedium medium;
    if (!GetClipboardMedium(data, RegisterClipboardFormatW(kHtmlFormatName), TYMED_HGLOBAL, medium))
        return false;
    win::global_lock lock((*medium).hGlobal);
    if (!lock.data())
        return false;
    return ParseHtmlFormat(static_cast<const char*>(lock.data()), lock.size(), result) != 0;
}

// The bitmap stays the medium's: the save copies its pixels, and the medium frees it once.
bool ReadBitmap(IDataObject* data, std::wstring& result, const std::wstring& bitmapPath)
{
    win::unique_stgmedium medium;
    if (!GetClipboardMedium(data, CF_BITMAP, TYMED_GDI, medium))
        return false;
    // The save's outcome is not checked: result names bitmapPath even when nothing could be
    // written.
    SaveBitmapToFile((*medium).hBitmap, bitmapPath);
    result = bitmapPath;
    return true;
}

bool ReadDib(IDataObject* data, std::wstring& result, const std::wstring& bitmapPath)
{
    win::unique_stgmedium medium;
    if (!GetClipboardMedium(data, CF_DIB, TYMED_HGLOBAL, medium))
        return false;
    return SaveDibToFile(*medium, result, bitmapPath) != 0;
}

// DragQueryFileW trusts the list's offsets: check that the first name ends inside the block.
bool FirstDroppedNameFits(const win::global_lock& lock)
{
    if (lock.size() < sizeof(DROPFILES))
        return false;
    DROPFILES header;
    // The header is copied out because the block's start need not be aligned for DROPFILES.
    std::memcpy(&header, lock.data(), sizeof(header));
    // The name list's offset must fall inside the block before any name is scanned.
    if (header.pFiles >= lock.size())
        return false;
    const char* names = static_cast<const char*>(lock.data()) + header.pFiles;
    const size_t available = lock.size() - header.pFiles;
    if (!header.fWide)
        return std::memchr(names, '\0', available) != nullptr;
    // Wide names are scanned two bytes at a time; a trailing odd byte is never read.
    for (size_t offset = 0; offset + sizeof(wchar_t) <= available; offset += sizeof(wchar_t)) {
        wchar_t unit;
        std::memcpy(&unit, names + offset, sizeof(unit));
        if (unit == L'\0')
            return true;
    }
    return false;
}

void ReadDroppedFile(IDataObject* data, std::wstring& result)
{
    win::unique_stgmedium medium;
    if (!GetClipboardMedium(data, CF_HDROP, TYMED_HGLOBAL, medium))
        return;
    // Zeroed, so a refused list or a failed lock leaves result empty.
    wchar_t name[kDroppedNameCapacity] = {};
    win::global_lock lock((*medium).hGlobal);
    if (lock.data() && FirstDroppedNameFits(lock))
        DragQueryFileW(static_cast<HDROP>((*medium).hGlobal), 0, name, kDroppedNameCapacity);
    result = name;
    // Only a picture file is kept; any other dropped file gives an empty result.
    if (!HasClipboardImageExtension(result))
        result.clear();
}

void GiveNothing(std::wstring& result, bool& isGif)
{
    result.clear();
    // After a bad_alloc the capacity is also given back, not just the length.
    result.shrink_to_fit();
    isGif = false;
}

// The kinds in their order; the first hit ends the search, even with an empty result.
void ReadClipboard(IDataObject* data, std::wstring& result, const std::wstring& bitmapPath, bool& isGif)
{
    // Short-circuit evaluation keeps the order, so a later kind is read only when every earlier
    // one reported failure.
    if (ReadRichEdit(data, result, isGif) || ReadHtml(data, result) || ReadBitmap(data, result, bitmapPath) ||
        ReadDib(data, result, bitmapPath))
        return;
    ReadDroppedFile(data, result);
}

} // namespace

bool HasClipboardImageExtension(const std::wstring& name)
{
    // The last dot of the whole name is used: "photo.PNG" gives ".png", a match, while ".png"
    // alone (dot at 0) is refused.
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return false;
    std::wstring extension = name.substr(dot);
    ToLowerW(extension);
    return std::any_of(std::begin(g_clipboardImageExtensions), std::end(g_clipboardImageExtensions),
                       [&extension](const wchar_t* known) { return extension == known; });
}

bool GetClipboardContent(std::wstring& result, const std::wstring& bitmapPath, bool& isGif)
{
    // Created before the data object, so the clipboard reference is released while OLE is still
    // initialised.
    OleSession ole;
    isGif = false;
    // Another program's data whose text would outgrow memory gives nothing, not the end of ours.
    try {
        win::com_ptr<IDataObject> data;
        if (SUCCEEDED(OleGetClipboard(data.put())) && data)
            ReadClipboard(data.get(), result, bitmapPath, isGif);
        // This also removes the line breaks that HtmlToText adds.
        ReplaceAllW(result, L"\r", L"");
        ReplaceAllW(result, L"\n", L"");
    } catch (const std::bad_alloc&) {
        GiveNothing(result, isGif);
    } catch (const std::length_error&) {
        GiveNothing(result, isGif);
    }
    return !result.empty();
}

int ParseQQRichEditFormat(const wchar_t* xml, std::wstring& out, bool& isGif)
{
    isGif = false;
    if (!xml)
        return 0;
    CXmlDocument document;
    if (!document.LoadXml(xml))
        return 0;
    CXmlNode root;
    if (!document.SelectSingleNode(L"/QQRichEditFormat", root))
        return 0;
    CXmlNode info;
    if (!root.FindChild(L"Info", info))
        return 0;
    if (info.GetAttributeInt(L"version") != kRichEditVersion)
        return 1;

    std::wstring path;
    int found = 0;
    CXmlNode element;
    // Walks the sibling EditElement nodes in document order; the first picture or animated GIF
    // wins.
    for (bool more = root.FindChild(L"EditElement", element); more;
         more = element.FindNextSibling(L"EditElement", element)) {
        const int type = element.GetAttributeInt(L"type");
        if (type == kRichEditPicture || type == kRichEditAnimatedGif) {
            path = element.GetAttribute(L"filepath");
            isGif = type == kRichEditAnimatedGif;
            found = 1;
            break;
        }
    }
    // out is overwritten even when no picture was found, so it then ends empty.
    out = path;
    return found;
}
