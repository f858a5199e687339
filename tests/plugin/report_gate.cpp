#include "tests/plugin/report_gate.h"

#include <windows.h>

#include <fstream>

ReportGate::ReportGate(const std::wstring& folder) : m_path(folder + L"\\report now") {}

ReportGate::~ReportGate() { Release(); }

std::string ReportGate::Setting() const
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, m_path.c_str(), static_cast<int>(m_path.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, m_path.c_str(), static_cast<int>(m_path.size()), utf8.data(), length,
                          nullptr, nullptr);
    return utf8;
}

void ReportGate::Release() const { std::ofstream file(m_path.c_str(), std::ios::binary | std::ios::app); }
