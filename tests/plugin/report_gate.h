// The stand-in engine's "report_after" file: a test holds a report back, however slow the
// machine, until it has done what must come before the report, and then lets the report go. The
// engine's later reports wait behind it.
#pragma once

#include <string>

class ReportGate {
public:
    // A gate in the folder, not yet made; a test that holds two reports names its gates apart.
    explicit ReportGate(const std::wstring& folder, const std::wstring& name = L"report now");
    // Lets a report still held go: a test that ends early leaves no report waiting.
    ~ReportGate();
    ReportGate(const ReportGate&) = delete;
    ReportGate& operator=(const ReportGate&) = delete;

    // The value of the engine's "report_after" key: the file's path in UTF-8.
    std::string Setting() const;
    // Makes the file: the held report goes now.
    void Release() const;

private:
    std::wstring m_path;
};
