/*
 * Names a file in a folder: Setting gives its path as narrow text, and Release creates the file
 * without truncating it.
 */
#include "tests/plugin/report_gate.h"

#include "tests/plugin/utf8_text.h"

#include <fstream>

ReportGate::ReportGate(const std::wstring& folder, const std::wstring& name)
    : m_path(folder + L"\\" + name)
{
}

ReportGate::~ReportGate() { Release(); }

std::string ReportGate::Setting() const { return Narrow(m_path); }

// Opening for append creates the file when it is missing and leaves any existing content alone.
void ReportGate::Release() const { std::ofstream file(m_path.c_str(), std::ios::binary | std::ios::app); }
