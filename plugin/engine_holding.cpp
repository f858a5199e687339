#include "plugin/engine_holding.h"

EngineHolding g_engineHolding;
SonvikCaptureAPI* g_captureApi = nullptr;

bool EngineHolding::Refuses(const SonvikCaptureAPI* caller) const
{
    return Held() && g_captureApi != caller &&
           ::GetTickCount64() - m_beganTick < kEngineHoldingBoundMs;
}

void EngineHolding::Starting(SonvikCaptureAPI* caller)
{
    // The holder's own further capture keeps its holding, and the bound still counts from when it
    // began; past the bound the starts still owed are given up, whoever asks.
    const ULONGLONG now = ::GetTickCount64();
    if (!Held() || g_captureApi != caller || now - m_beganTick >= kEngineHoldingBoundMs) {
        g_captureApi = caller;
        m_reportsOwed = 0;
        m_beganTick = now;
    }
    ++m_reportsOwed;
}

void EngineHolding::StartThrew(const SonvikCaptureAPI* caller)
{
    if (Held() && g_captureApi == caller && --m_reportsOwed == 0)
        End();
}

SonvikCaptureAPI* EngineHolding::Settle()
{
    // A report when nothing is owed (an engine that reports twice) goes to no one.
    if (!Held())
        return nullptr;
    SonvikCaptureAPI* receiver = g_captureApi;
    if (--m_reportsOwed == 0)
        End();
    return receiver;
}

void EngineHolding::Gone(const SonvikCaptureAPI* object)
{
    if (g_captureApi == object)
        g_captureApi = nullptr;
}

void EngineHolding::End()
{
    g_captureApi = nullptr;
    m_reportsOwed = 0;
}
