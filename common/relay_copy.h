// The plug-in copies clipboard pictures through the Relaycopy program beside its library, and
// finds that library's folder.
#pragma once

#ifdef CAPTURE_PLUGIN_BUILD

#include <string>

// The folder of the library this code is linked into (not the program's), without trailing
// backslash; empty when the file name cannot be had or holds no backslash.
std::wstring GetPluginFolder();

// The copier's path, the source and the destination, each in the platform's standard quoting
// (what CommandLineToArgvW and the C runtime split back into the same texts), one space apart.
std::wstring RelayCopyCommandLine(const std::wstring& copierPath, const std::wstring& source,
                                  const std::wstring& destination);

// Runs the copier hidden and waits until it has ended. Always 1: whether the copy happened
// shows only in the destination file.
int RelayCopyFile(std::wstring source, std::wstring destination);

#endif
