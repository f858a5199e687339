// Decodes a picture file through GDI+ and checks its size and its pixels.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace testing_support {

// Reads exactly as many bytes as the signature holds; a shorter or unreadable file fails the read
// and gives false.
inline bool FileStartsWith(const std::wstring& path, const std::string& signature)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::string head(signature.size(), '\0');
    return file.read(&head[0], static_cast<std::streamsize>(head.size())) && head == signature;
}

// The eight-byte PNG signature, with its length given explicitly.
const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// True for a folder as well as a file.
inline bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every pixel of the picture has the colour given (alpha aside).
inline ::testing::AssertionResult PictureIs(const std::wstring& path, UINT width, UINT height, BYTE red,
                                            BYTE green, BYTE blue)
{
    // GDI+ is started and shut down within each call; the token pairs the two calls.
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return ::testing::AssertionFailure() << "GDI+ did not start";
    ::testing::AssertionResult verdict = ::testing::AssertionSuccess();
    {
        // The bitmap lives in its own block so that it is destroyed before GdiplusShutdown runs.
        std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(path.c_str()));
        if (!picture || picture->GetLastStatus() != Gdiplus::Ok) {
            verdict = ::testing::AssertionFailure() << "the picture does not decode";
        } else if (picture->GetWidth() != width || picture->GetHeight() != height) {
            verdict = ::testing::AssertionFailure()
                      << "size " << picture->GetWidth() << "x" << picture->GetHeight();
        } else {
            // Both loops stop at the first pixel that differs, since a failed verdict converts to
            // false.
            for (UINT y = 0; y < height && verdict; ++y) {
                for (UINT x = 0; x < width && verdict; ++x) {
                    Gdiplus::Color colour;
                    picture->GetPixel(static_cast<INT>(x), static_cast<INT>(y), &colour);
                    if (colour.GetR() != red || colour.GetG() != green || colour.GetB() != blue) {
                        char text[64];
                        // The message names the first differing pixel and its colour as six hex
                        // digits.
                        std::snprintf(text, sizeof(text), "pixel %u,%u is %02x%02x%02x", x, y, colour.GetR(),
                                      colour.GetG(), colour.GetB());
                        verdict = ::testing::AssertionFailure() << text;
                    }
                }
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return verdict;
}

} // namespace testing_support
