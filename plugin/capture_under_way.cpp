#include "plugin/capture_under_way.h"

CaptureUnderWay g_captureUnderWay;

bool CaptureUnderWay::HoldsOff() const
{
    return m_reportsOwed > 0 && ::GetTickCount64() - m_lastStartTick < kCaptureUnderWayLimitMs;
}

void CaptureUnderWay::Started()
{
    ++m_reportsOwed;
    m_lastStartTick = ::GetTickCount64();
}

void CaptureUnderWay::Settled()
{
    // A report of a capture given up, or of an object gone, may come when nothing is owed.
    if (m_reportsOwed > 0)
        --m_reportsOwed;
}

void CaptureUnderWay::End()
{
    m_reportsOwed = 0;
}
