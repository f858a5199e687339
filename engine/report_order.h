// The engine reports each start once, in the order the starts were made: a report waits until the
// reports of earlier starts have been made, so a report held back holds back the later ones with
// it. A start that will not report takes no place, and no report waits for it.
#pragma once

#include <cstdint>

using ReportPlace = std::uint64_t;

// The next place in the order, taken when the start is made.
ReportPlace TakeReportPlace();

// Blocks until every earlier place has been made or dropped.
void WaitForReportPlace(ReportPlace place);

// The report of this place has been made, or will never be: later ones may go.
void ReleaseReportPlace(ReportPlace place);
