#include "engine/engine_journal.h"

#include "common/unique_handle.h"
#include "engine/engine_control.h"

#include <windows.h>

namespace {

constexpr wchar_t kJournalVariable[] = L"CAPTURE_ENGINE_JOURNAL";

} // namespace

void AppendJournalLine(std::initializer_list<std::string> fields)
{
    const std::wstring path = EnvironmentValue(kJournalVariable);
    if (path.empty())
        return;
    std::string line;
    const char* separator = "";
    for (const std::string& field : fields) {
        line += separator;
        line += field;
        separator = "\t";
    }
    line += '\n';
    // Opened for appending per line, so that lines from the engine's threads and from other
    // processes never overwrite each other.
    win::unique_file file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    DWORD written = 0;
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
