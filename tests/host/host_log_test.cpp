/*
 * Tests the host log in two ways. A table of cases pins the exact line FormatLogLine builds: date
 * and time without leading zeros, tick count, process id and message, separated by tabs and ended
 * by CRLF. Two further tests call WriteLog and read the log file back, using a marker made of
 * process id and tick count to pick this run's lines out of a log that other runs share. For the
 * concurrent case the test executable starts itself again with a switch. In that copy a static
 * initializer sees the switch, writes its lines and exits before main, while the parent writes its
 * own lines and then checks both sets.
 */
#include "host/host_log.h"

#include "common/unique_handle.h"
#include "host/utility.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The child's command line ends with this switch followed directly by the marker, so everything
// after the switch is taken as the marker.
const wchar_t kChildSwitch[] = L"--append-log-lines=";
// Each process writes this many lines, and the final counts in the two-process test are compared
// with it.
constexpr int kLinesPerProcess = 200;

// The words "child" and "parent" let the reader tell whose line it is, and the index lets it check
// that each process's lines arrive in the order written.
std::string ChildLine(const std::string& marker, int index) { return "child " + marker + " " + std::to_string(index); }
std::string ParentLine(const std::string& marker, int index) { return "parent " + marker + " " + std::to_string(index); }

// The two-process test starts this executable again with the switch: the copy appends its lines
// and leaves before any test runs.
bool AppendLinesWhenStartedAsChild()
{
    const std::wstring commandLine = GetCommandLineW();
    const size_t switchAt = commandLine.find(kChildSwitch);
    if (switchAt == std::wstring::npos)
        return false;
    // The marker is the rest of the command line, narrowed for WriteLog; the parent builds it only
    // from ASCII letters, digits and underscores, so the conversion keeps it byte for byte.
    const std::string marker = UnicodeToAnsi(commandLine.substr(switchAt + wcslen(kChildSwitch)).c_str());
    for (int index = 0; index < kLinesPerProcess; ++index)
        WriteLog(ChildLine(marker, index));
    // Ending the process here means the copy never reaches the test runner, so only the parent's
    // test inspects the file.
    ExitProcess(0);
}
// A namespace-scope initializer runs before main, which is what lets the child leave before any
// test starts; in the parent it is simply false.
const bool g_startedAsChild = AppendLinesWhenStartedAsChild();

// Only the date and time fields are set; wDayOfWeek and wMilliseconds stay zero, and no expected
// line shows them.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME time = {};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    return time;
}

struct LineCase {
    const char* name;
    // Names the row in test listings in place of its bytes.
    friend void PrintTo(const LineCase& row, std::ostream* out) { *out << row.name; }
    SYSTEMTIME time;
    DWORD ticks;
    DWORD processId;
    std::string message;
    std::string expected;
};

class LogLineFormat : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLineFormat, WritesDateTimeTicksProcessAndMessageWithoutLeadingZeros)
{
    const LineCase& row = GetParam();
    EXPECT_EQ(FormatLogLine(row.time, row.ticks, row.processId, row.message), row.expected);
}

// Example: 1 January 2024 at midnight becomes "2024-1-1 0:0:0". A DWORD of 4294967295 is printed
// unsigned, message bytes including a tab and a newline pass through unchanged, and an empty
// message still ends in a tab and CRLF.
INSTANTIATE_TEST_SUITE_P(
    HostLog, LogLineFormat,
    ::testing::Values(
        LineCase{"LastSecondOfTheYear", Time(2023, 12, 31, 23, 59, 59), 123456, 4242, "main enter.",
                 "2023-12-31 23:59:59\t123456\t4242\tmain enter.\r\n"},
        LineCase{"FirstSecondOfTheYear", Time(2024, 1, 1, 0, 0, 0), 0, 8, "try start.",
                 "2024-1-1 0:0:0\t0\t8\ttry start.\r\n"},
        LineCase{"MorningInMarch", Time(2024, 3, 7, 9, 5, 2), 4294967295u, 4294967295u, "startServer failed.",
                 "2024-3-7 9:5:2\t4294967295\t4294967295\tstartServer failed.\r\n"},
        LineCase{"MessageBytesUnchanged", Time(2024, 10, 10, 10, 10, 10), 1, 2, "caf\xe9\tx\ny",
                 "2024-10-10 10:10:10\t1\t2\tcaf\xe9\tx\ny\r\n"},
        LineCase{"EmptyMessage", Time(2024, 2, 29, 12, 0, 9), 3, 4, "", "2024-2-29 12:0:9\t3\t4\t\r\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The log sits in the work folder, normally the profile folder; a probe of another test process in
// the same tick can push the choice on to the application-data folder, so both are read.
std::vector<std::string> LogLinesHolding(const std::string& marker)
{
    // An absent or unreadable log contributes no text, so only lines actually found in either
    // folder are returned.
    std::vector<std::string> lines;
    for (int folderId : {CSIDL_PROFILE, CSIDL_APPDATA}) {
        std::ifstream log((CUtility::GetSpecialFolderPath(folderId) + L"\\lensbridge.log").c_str(), std::ios::binary);
        std::stringstream content;
        content << log.rdbuf();
        const std::string text = content.str();
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            // Each line keeps its trailing '\n', so the pattern can require "\r\n"; a last line
            // without a newline is still taken.
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string line = text.substr(start, end - start);
            if (line.find(marker) != std::string::npos)
                lines.push_back(line);
            start = end;
        }
    }
    return lines;
}

std::string UniqueMarker()
{
    // Process id and tick count keep the marker apart from earlier runs and from other test
    // processes writing to the same log.
    return "host_log_test_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
}

std::regex LinePattern(DWORD processId, const std::string& message)
{
    // Month, day, hour, minute and second must have no leading zero. The message is inserted
    // unescaped into the regex, which works because markers and messages here hold only letters,
    // digits, underscores and spaces.
    return std::regex("[0-9]{4}-[1-9][0-9]?-[1-9][0-9]? ([1-9]?[0-9]):([1-9]?[0-9]):([1-9]?[0-9])\t[0-9]+\t" +
                      std::to_string(processId) + "\t" + message + "\r\n");
}

TEST(HostLog, WriteLogAppendsOneLineToTheLogInTheWorkFolder)
{
    const std::string marker = UniqueMarker();
    WriteLog(marker + " first");
    WriteLog(marker + " second");
    const std::vector<std::string> lines = LogLinesHolding(marker);
    // Exactly two matches show that each call appended one line and that no other line carries
    // this marker.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], LinePattern(GetCurrentProcessId(), marker + " first"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], LinePattern(GetCurrentProcessId(), marker + " second"))) << lines[1];
}

TEST(HostLog, TwoProcessesAppendToTheSameLog)
{
    const std::string marker = UniqueMarker();
    // The module path is quoted so spaces in it survive; the marker is widened byte by byte, which
    // is exact for its ASCII characters.
    std::wstring commandLine = L"\"" + CUtility::GetModulePathW() + L"\" " + kChildSwitch +
                               std::wstring(marker.begin(), marker.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    win::unique_handle_t child(process.hProcess);
    win::unique_handle_t childThread(process.hThread);

    // The parent writes while the child is writing, so both processes append to the same file at
    // once.
    for (int index = 0; index < kLinesPerProcess; ++index)
        WriteLog(ParentLine(marker, index));
    // After 60 seconds the child is terminated so it cannot outlive the test, and FAIL returns
    // from the test.
    if (WaitForSingleObject(child.get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(child.get(), 1);
        FAIL() << "the child did not finish";
    }

    int parentLines = 0;
    int childLines = 0;
    // Lines are checked in file order, and each process's counter advances only on that process's
    // lines. The check therefore passes however the two processes interleave, but only if each
    // line is whole and each process's lines appear in the order they were written.
    for (const std::string& line : LogLinesHolding(marker)) {
        // In a whole line the message follows the process id's tab, so "\tchild " marks the
        // child's lines.
        const bool fromChild = line.find("\tchild ") != std::string::npos;
        const DWORD processId = fromChild ? process.dwProcessId : GetCurrentProcessId();
        const int index = fromChild ? childLines++ : parentLines++;
        const std::string message = fromChild ? ChildLine(marker, index) : ParentLine(marker, index);
        EXPECT_TRUE(std::regex_match(line, LinePattern(processId, message))) << line;
    }
    // Equal counts show that no line from either process was lost.
    EXPECT_EQ(parentLines, kLinesPerProcess);
    EXPECT_EQ(childLines, kLinesPerProcess);
}

} // namespace
