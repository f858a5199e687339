// The writable work folder: the first of a fixed list of candidates in which a new file can be
// created. Folder texts carry no trailing backslash, except a drive root ("d:\").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The probe file's name: the prefix, digits that make it unique, the extension.
constexpr wchar_t kProbeNamePrefix[] = L"tmpsonvikcapture";
constexpr wchar_t kProbeNameExtension[] = L".log";

// True when a new file could be created (and was deleted again) in the folder. Files already
// there, held open by others or not, neither count against the folder nor are touched.
bool IsFolderWritable(const std::wstring& folder);

// Appends the fixed drives ("c:", "d:", ...) in alphabetical order; returns the vector's new size.
size_t GetFixedDrives(std::vector<std::wstring>& drives);

// Where a front end takes its profile and application-data folders from; the profile folder is
// read a second time when nothing was writable.
using FolderSource = std::wstring (*)();

// The rule both front ends share: the profile folder, the application-data folder, then the root
// of every fixed drive but the application-data drive, else the profile folder.
std::wstring ChooseWritableFolder(FolderSource profileFolder, FolderSource appDataFolder);

// The front end's work folder. The plug-in's form (here) reads USERPROFILE and APPDATA; the host
// defines its own, from the shell folders in short form.
std::wstring GetWritableFolder();
