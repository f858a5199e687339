#include "tests/plugin/stand_in_engine.h"

#include <fstream>
#include <sstream>

namespace {

JournalLine SplitAtTabs(const std::string& line)
{
    JournalLine fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t'))
        fields.push_back(field);
    // getline yields no field after a final tab, so "a\t" would give only "a"; the empty field is
    // added to give {"a", ""}. An empty line gives no fields.
    if (!line.empty() && line.back() == '\t')
        fields.push_back("");
    return fields;
}

} // namespace

void WriteEngineControl(const std::wstring& path, const EngineSettings& settings)
{
    // trunc makes each call replace the whole file; lines come out in the map's key order.
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    for (const auto& setting : settings)
        file << setting.first << "=" << setting.second << "\n";
}

EngineSettings HeldReport(const ReportGate& gate, EngineSettings settings)
{
    // These two keys overwrite any values the caller passed for them.
    settings["report_from"] = "thread";
    settings["report_after"] = gate.Setting();
    return settings;
}

std::string ReadJournalText(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<JournalLine> ReadJournal(const std::wstring& path)
{
    std::vector<JournalLine> lines;
    std::stringstream stream(ReadJournalText(path));
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(SplitAtTabs(line));
    return lines;
}

std::vector<JournalLine> StartCalls(const std::wstring& journalPath)
{
    std::vector<JournalLine> starts;
    for (const JournalLine& line : ReadJournal(journalPath))
        if (!line.empty() && line[0] == "StartScreenCaptureW")
            starts.push_back(line);
    return starts;
}
