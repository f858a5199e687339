/*
 * Exercises CaptureRecord with int callers on a simulated millisecond clock. A caller is admitted
 * with Admit, its capture is recorded with Start, and each Settle, standing for an engine report,
 * removes the oldest started capture and names its caller and save path. The first caller holds
 * the engine, and another caller is refused until the bound has passed since that holding began. A
 * caller let in past the bound keeps the earlier captures in the record, but they are reassigned
 * to no one. The tests also cover a caller leaving, withdrawn starts, unstarted admissions and
 * expiry after kCaptureRecordLifetimeMs.
 */
#include "common/capture_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Callers as the record sees them: 0 is no one.
using Record = CaptureRecord<int>;
using Admission = Record::Admission;
constexpr int kNoOne = 0;
constexpr int kPageA = 1;
constexpr int kPageB = 2;
// The holding bound, in the same milliseconds the tests pass as now.
constexpr ULONGLONG kBoundMs = 1000;

// Who the report that settles the next capture goes to, and the path that capture saved to;
// "(none)" when no capture was settled.
std::string SettledBy(Record& record, ULONGLONG now)
{
    std::optional<Record::Capture> settled = record.Settle(now);
    if (!settled)
        return "(none)";
    // Each wide character is narrowed to a char; the paths used here are plain ASCII.
    std::string path(settled->savePath.begin(), settled->savePath.end());
    return std::to_string(settled->caller) + " " + path;
}

// A record whose first caller is mirrored in firstCaller, as the plug-in keeps its object.
class CaptureRecordTest : public testing::Test {
protected:
    // The caller's capture, admitted and started at once, as a front end makes it.
    Admission Capture(int caller, const std::wstring& savePath, ULONGLONG now)
    {
        Admission admission = record.Admit(caller, now);
        // A refused caller makes no start, so lastId keeps the id of the last capture that did.
        if (admission != Admission::Refused)
            lastId = record.Start(savePath, now).id;
        return admission;
    }

    int firstCaller = kNoOne;
    // The record keeps firstCaller up to date through this pointer, and the tests read it back
    // after each step.
    Record record{kBoundMs, &firstCaller};
    std::uint64_t lastId = 0;
};

TEST_F(CaptureRecordTest, ReportsSettleTheCapturesInTheirOrderEachForItsOwnCaller)
{
    EXPECT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    EXPECT_EQ(Capture(kPageA, L"a2", 10), Admission::Accepted);
    EXPECT_EQ(firstCaller, kPageA);

    EXPECT_EQ(SettledBy(record, 20), "1 a1");
    EXPECT_EQ(SettledBy(record, 30), "1 a2");
    EXPECT_EQ(SettledBy(record, 40), "(none)");
    EXPECT_EQ(firstCaller, kNoOne);
    EXPECT_EQ(record.Holder(40), std::nullopt);
}

TEST_F(CaptureRecordTest, AReportSettlesTheFirstCaptureStartedAndNotOneStillWaitingForItsStart)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    // This admission gets no start, so its capture waits, and the report at 20 settles a1 instead
    // of it.
    ASSERT_EQ(record.Admit(kPageA, 10), Admission::Accepted);

    EXPECT_EQ(SettledBy(record, 20), "1 a1");
    EXPECT_EQ(SettledBy(record, 30), "(none)");
    // The waiting admission still counts as a capture of A after a1 is settled.
    EXPECT_TRUE(record.HasCaptureOf(kPageA, 30));
    record.Start(L"a2", 40);
    EXPECT_EQ(SettledBy(record, 50), "1 a2");
}

TEST_F(CaptureRecordTest, TheHoldersOwnCapturePastTheBoundGivesUpNothingAndKeepsTheHoldingsBeginning)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    // At 1500 ms after a1 the bound has passed, yet the holder's own request is accepted plainly
    // rather than by giving up.
    EXPECT_EQ(Capture(kPageA, L"a2", kBoundMs + 500), Admission::Accepted);
    EXPECT_EQ(record.Holder(kBoundMs + 500), kPageA);

    // The bound still runs from the first capture: another caller is let in at once.
    EXPECT_EQ(Capture(kPageB, L"b1", kBoundMs + 600), Admission::AcceptedGivingUp);
}

TEST_F(CaptureRecordTest, TheHoldersReportsPastTheBoundStillReachItWhileNoOtherCallerIsLetIn)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    ASSERT_EQ(Capture(kPageA, L"a2", kBoundMs + 500), Admission::Accepted);

    EXPECT_EQ(SettledBy(record, kBoundMs + 600), "1 a1");
    EXPECT_EQ(SettledBy(record, kBoundMs + 700), "1 a2");
}

struct AnotherCallerCase {
    const char* name;
    // When the other caller asks, after the holder's captures at 0 and at half the bound.
    ULONGLONG asksAt;
    Admission admission;
    // Who the three reports that follow go to.
    std::vector<std::string> settled;
};

void PrintTo(const AnotherCallerCase& row, std::ostream* out) { *out << row.name; }

class AnotherCallerTest : public CaptureRecordTest, public testing::WithParamInterface<AnotherCallerCase> {};

// Past the bound every capture in the record is for no one and keeps its place: each report still
// settles its own capture, and the new caller gets its own alone.
TEST_P(AnotherCallerTest, AnotherCallerIsRefusedWithinTheBoundFromTheHoldingsBeginningAndLetInPastIt)
{
    const AnotherCallerCase& row = GetParam();
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    ASSERT_EQ(Capture(kPageA, L"a2", kBoundMs / 2), Admission::Accepted);

    EXPECT_EQ(Capture(kPageB, L"b1", row.asksAt), row.admission);
    // After a let-in, firstCaller reads kNoOne rather than kPageB, while a refusal leaves it at
    // kPageA.
    const bool letIn = row.admission != Admission::Refused;
    EXPECT_EQ(record.Holder(row.asksAt), letIn ? kPageB : kPageA);
    EXPECT_EQ(firstCaller, letIn ? kNoOne : kPageA);
    std::vector<std::string> settled;
    for (int report = 0; report < 3; ++report)
        settled.push_back(SettledBy(record, row.asksAt + 1 + report));
    EXPECT_EQ(settled, row.settled);
}

// 999 ms is refused and 1000 ms is let in, so the bound is reached exactly at kBoundMs from the
// holding's beginning at 0. Once B is let in, a1 and a2 settle for caller 0 and b1 for B.
INSTANTIATE_TEST_SUITE_P(
    Times, AnotherCallerTest,
    testing::Values(AnotherCallerCase{"WithinTheBound", kBoundMs - 1, Admission::Refused,
                                      {"1 a1", "1 a2", "(none)"}},
                    AnotherCallerCase{"AtTheBound", kBoundMs, Admission::AcceptedGivingUp,
                                      {"0 a1", "0 a2", "2 b1"}},
                    AnotherCallerCase{"PastTheBound", kBoundMs + 5000, Admission::AcceptedGivingUp,
                                      {"0 a1", "0 a2", "2 b1"}}),
    [](const testing::TestParamInfo<AnotherCallerCase>& info) { return info.param.name; });

TEST_F(CaptureRecordTest, ACallerLetInPastTheBoundBeginsAHoldingOfItsOwn)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    ASSERT_EQ(Capture(kPageB, L"b1", kBoundMs), Admission::AcceptedGivingUp);

    // B's holding began at 1000, so A is refused at 1999 and let in at 2000, one bound later.
    EXPECT_EQ(Capture(kPageA, L"a2", 2 * kBoundMs - 1), Admission::Refused);
    EXPECT_EQ(Capture(kPageA, L"a2", 2 * kBoundMs), Admission::AcceptedGivingUp);
}

TEST_F(CaptureRecordTest, AGoneCallersCapturesHoldTheEngineForNoOneUntilTheyAreReported)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    record.CallerGone(kPageA);

    // Holder reads kNoOne rather than nullopt, since the gone caller's capture still holds the
    // engine.
    EXPECT_EQ(record.Holder(10), kNoOne);
    EXPECT_EQ(firstCaller, kNoOne);
    EXPECT_FALSE(record.HasCaptureOf(kPageA, 10));
    // B is refused within the bound while a1 remains. Once a1's report settles it, the record is
    // empty and B is accepted plainly.
    EXPECT_EQ(Capture(kPageB, L"b1", 20), Admission::Refused);
    EXPECT_EQ(SettledBy(record, 30), "0 a1");
    EXPECT_EQ(Capture(kPageB, L"b1", 40), Admission::Accepted);
    EXPECT_EQ(firstCaller, kPageB);
}

TEST_F(CaptureRecordTest, ACaptureLeavesTheRecordTenMinutesAfterItWasAccepted)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    ASSERT_EQ(Capture(kPageA, L"a2", 100), Admission::Accepted);

    EXPECT_TRUE(record.HasCaptureOf(kPageA, kCaptureRecordLifetimeMs - 1));
    EXPECT_EQ(firstCaller, kPageA);
    // a1 was accepted at 0 and a2 at 100, so at the lifetime only a1 has left, and the capture
    // still found and then settled is a2.
    EXPECT_TRUE(record.HasCaptureOf(kPageA, kCaptureRecordLifetimeMs));
    EXPECT_EQ(SettledBy(record, kCaptureRecordLifetimeMs), "1 a2");
    // Settling a2 emptied the record, so B is accepted without giving anything up.
    EXPECT_EQ(Capture(kPageB, L"b1", kCaptureRecordLifetimeMs + 100), Admission::Accepted);
    EXPECT_EQ(SettledBy(record, kCaptureRecordLifetimeMs + 200), "2 b1");
}

TEST_F(CaptureRecordTest, ACaptureNeverReportedLeavesTheRecordAndTheEngineFree)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);

    // With its only capture gone at the lifetime, the record has no holder and nothing to settle.
    EXPECT_EQ(record.Holder(kCaptureRecordLifetimeMs), std::nullopt);
    EXPECT_EQ(firstCaller, kNoOne);
    EXPECT_EQ(SettledBy(record, kCaptureRecordLifetimeMs), "(none)");
}

TEST_F(CaptureRecordTest, AStartWithdrawnLeavesTheRecordAndTheOthersInTheirPlaces)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    ASSERT_EQ(Capture(kPageA, L"a2", 10), Admission::Accepted);
    const std::uint64_t second = lastId;
    ASSERT_EQ(Capture(kPageA, L"a3", 20), Admission::Accepted);

    // Withdraw takes the id that Start returned. Only that capture leaves, and the reports settle
    // a1 and a3 in their order.
    record.Withdraw(second);
    EXPECT_EQ(SettledBy(record, 30), "1 a1");
    EXPECT_EQ(SettledBy(record, 40), "1 a3");
    EXPECT_EQ(SettledBy(record, 50), "(none)");
}

TEST_F(CaptureRecordTest, TheOnlyStartWithdrawnFreesTheEngineAtOnce)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);

    record.Withdraw(lastId);
    EXPECT_EQ(record.Holder(10), std::nullopt);
    EXPECT_EQ(firstCaller, kNoOne);
    EXPECT_EQ(Capture(kPageB, L"b1", 20), Admission::Accepted);
}

TEST_F(CaptureRecordTest, ACaptureThatMakesNoStartLeavesTheRecordForItsCaller)
{
    ASSERT_EQ(Capture(kPageA, L"a1", 0), Admission::Accepted);
    ASSERT_EQ(record.Admit(kPageA, 10), Admission::Accepted);

    // WithdrawWaiting removes the admission still waiting for its start and returns its caller, or
    // kNoOne when none waits.
    EXPECT_EQ(record.WithdrawWaiting(20), kPageA);
    EXPECT_EQ(record.WithdrawWaiting(30), kNoOne);
    // The started a1 is untouched and settles; after it, the engine is free.
    EXPECT_EQ(SettledBy(record, 40), "1 a1");
    EXPECT_EQ(record.Holder(40), std::nullopt);
}

// A start the engine makes with no capture waiting is recorded for no one and holds nothing:
// its report settles it alone.
TEST_F(CaptureRecordTest, AStartNoCaptureWaitsForIsForNoOneAndHoldsNothing)
{
    // Start is called without Admit, so no caller waits and this capture is for caller 0.
    record.Start(L"nobody", 0);

    EXPECT_EQ(record.Holder(10), std::nullopt);
    EXPECT_EQ(Capture(kPageA, L"a1", 20), Admission::Accepted);
    // A is accepted plainly and holds the engine, though the unowned start is still in the record
    // and is settled first.
    EXPECT_EQ(record.Holder(20), kPageA);
    EXPECT_EQ(SettledBy(record, 30), "0 nobody");
    EXPECT_EQ(SettledBy(record, 40), "1 a1");
}

} // namespace
