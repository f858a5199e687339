// The stand-in engine's record of its calls: when CAPTURE_ENGINE_JOURNAL names a file, each call
// appends one line of TAB-separated UTF-8 fields ending in LF.
#pragma once

#include <initializer_list>
#include <string>

void AppendJournalLine(std::initializer_list<std::string> fields);
