// Takes a rectangle of the screen with GDI and saves it as a picture file.
#pragma once

#include <windows.h>

#include <string>

// The requested rectangle, or the whole virtual screen when the width or the height is 0.
RECT ResolveCaptureRect(int x, int y, int width, int height);

// Saves with the encoder of the path's extension, JPEG when it has none. Where the screen cannot
// be read (a display without pixels) the picture is black. False when nothing was written.
bool CaptureScreenToFile(const RECT& area, const std::wstring& path);
