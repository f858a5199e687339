// What a plug-in test tells the stand-in engine through its control file, and reads back from its
// journal.
#pragma once

#include "tests/plugin/report_gate.h"

#include <map>
#include <string>
#include <vector>

// The control file's keys and values.
using EngineSettings = std::map<std::string, std::string>;
// One journal line, split at its tabs.
using JournalLine = std::vector<std::string>;

// Writes the settings as the control file's lines.
void WriteEngineControl(const std::wstring& path, const EngineSettings& settings);

// The settings with the engine's report made on its own thread, held until the gate is released.
EngineSettings HeldReport(const ReportGate& gate, EngineSettings settings = {});

// The journal as the engine wrote it; empty while it has written nothing.
std::string ReadJournalText(const std::wstring& path);
// The same, line by line.
std::vector<JournalLine> ReadJournal(const std::wstring& path);

// The journal's StartScreenCaptureW lines.
std::vector<JournalLine> StartCalls(const std::wstring& journalPath);
