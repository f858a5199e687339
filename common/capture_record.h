// The captures a front end has accepted, in order, each with its caller. The engine's reports name
// no start, but the engine reports each start once, in the order the starts were made: so a report
// settles the first capture whose start was made, and is that capture's result alone. The engine
// is held while the record holds a capture that was not given up; its caller, the holder, may
// capture again, and another caller is refused for at most the holding bound. Each front end keeps
// one record under its own lock; times are GetTickCount64 values.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// A capture leaves the record this long after it was accepted, reported or not: an engine that
// never reports it would otherwise have each later report taken for it.
constexpr ULONGLONG kCaptureRecordLifetimeMs = 10 * 60 * 1000;

// Caller: a value type whose default value is no one, compared with ==.
template <typename Caller>
class CaptureRecord {
public:
    struct Capture {
        std::uint64_t id = 0;
        // No one once its caller has gone or it was given up.
        Caller caller{};
        // Whether it holds the engine: until it is given up, also once its caller has gone.
        bool holds = true;
        bool started = false;
        // The picture file its start saves to.
        std::wstring savePath;
        ULONGLONG acceptedTick = 0;
    };

    enum class Admission {
        Refused,
        Accepted,
        // Accepted past the holding bound: every capture before it was given up.
        AcceptedGivingUp,
    };

    // holdingBoundMs: how long after a holding began another caller is refused. firstCaller, when
    // given, always names the caller of the first capture in the record.
    explicit CaptureRecord(ULONGLONG holdingBoundMs, Caller* firstCaller = nullptr)
        : holdingBoundMs(holdingBoundMs), firstCaller(firstCaller)
    {
    }

    // The one check of a caller's capture: refused while another caller holds the engine within
    // the bound; otherwise appended. The holder's own capture gives up nothing and does not move
    // the holding's beginning; another caller let in past the bound gives up every capture there
    // is, which keeps its place for the report it still owes.
    Admission Admit(const Caller& caller, ULONGLONG now)
    {
        Expire(now);
        Admission admission = Admission::Accepted;
        const Capture* holding = FirstHolding();
        if (!holding) {
            holdingBegan = now;
        } else if (!(holding->caller == caller)) {
            if (now - holdingBegan < holdingBoundMs)
                return Admission::Refused;
            GiveUpAll();
            holdingBegan = now;
            admission = Admission::AcceptedGivingUp;
        }
        Capture capture;
        capture.id = ++lastId;
        capture.caller = caller;
        capture.acceptedTick = now;
        captures.push_back(std::move(capture));
        Changed();
        return admission;
    }

    // The start of the first capture not started yet is about to be made, saving to savePath:
    // marked before the engine is called, since the engine may report inside the call. A start
    // that no capture waits for is recorded for no one, holding nothing, so that its report
    // settles it and nothing else.
    Capture Start(const std::wstring& savePath, ULONGLONG now)
    {
        Expire(now);
        Capture* capture = FirstWaiting();
        if (!capture) {
            captures.emplace_back();
            capture = &captures.back();
            capture->id = ++lastId;
            capture->holds = false;
            capture->acceptedTick = now;
        }
        capture->started = true;
        capture->savePath = savePath;
        Changed();
        return *capture;
    }

    // The first capture not started yet will make no start: it leaves the record. Its caller, or
    // no one when no capture waits.
    Caller WithdrawWaiting(ULONGLONG now)
    {
        Expire(now);
        const std::optional<Capture> withdrawn = TakeFirst(&Waiting);
        return withdrawn ? withdrawn->caller : Caller{};
    }

    // The capture's start failed before it reported: it leaves the record.
    void Withdraw(std::uint64_t id)
    {
        TakeFirst([id](const Capture& capture) { return capture.id == id; });
    }

    // A report came: the first capture started, which leaves the record; none when no capture's
    // start has been made.
    std::optional<Capture> Settle(ULONGLONG now)
    {
        Expire(now);
        return TakeFirst([](const Capture& capture) { return capture.started; });
    }

    // The caller has gone: its captures are for no one, and still hold the engine until they are
    // reported.
    void CallerGone(const Caller& caller)
    {
        for (Capture& capture : captures) {
            if (capture.caller == caller)
                capture.caller = Caller{};
        }
        Changed();
    }

    // Whether the engine is held, and by whom (no one when its caller has gone).
    std::optional<Caller> Holder(ULONGLONG now)
    {
        Expire(now);
        if (const Capture* holding = FirstHolding())
            return holding->caller;
        return std::nullopt;
    }

    // Whether a capture of this caller is still in the record.
    bool HasCaptureOf(const Caller& caller, ULONGLONG now)
    {
        Expire(now);
        return std::any_of(captures.begin(), captures.end(),
                           [&](const Capture& capture) { return capture.caller == caller; });
    }

private:
    static bool Waiting(const Capture& capture) { return !capture.started; }

    const Capture* FirstHolding() const
    {
        const auto found = std::find_if(captures.begin(), captures.end(),
                                        [](const Capture& capture) { return capture.holds; });
        return found == captures.end() ? nullptr : &*found;
    }

    Capture* FirstWaiting()
    {
        const auto found = std::find_if(captures.begin(), captures.end(), &Waiting);
        return found == captures.end() ? nullptr : &*found;
    }

    // The first capture that matches leaves the record; none when none matches.
    template <typename Matches>
    std::optional<Capture> TakeFirst(Matches matches)
    {
        const auto found = std::find_if(captures.begin(), captures.end(), matches);
        if (found == captures.end())
            return std::nullopt;
        Capture taken = std::move(*found);
        captures.erase(found);
        Changed();
        return taken;
    }

    void GiveUpAll()
    {
        for (Capture& capture : captures) {
            capture.caller = Caller{};
            capture.holds = false;
        }
    }

    void Expire(ULONGLONG now)
    {
        // Captures are appended as they come, so the oldest stand first.
        const size_t before = captures.size();
        while (!captures.empty() && now - captures.front().acceptedTick >= kCaptureRecordLifetimeMs)
            captures.pop_front();
        if (captures.size() != before)
            Changed();
    }

    void Changed()
    {
        if (firstCaller)
            *firstCaller = captures.empty() ? Caller{} : captures.front().caller;
    }

    const ULONGLONG holdingBoundMs;
    Caller* const firstCaller;
    std::deque<Capture> captures;
    std::uint64_t lastId = 0;
    // When the current holding began: a capture accepted with the engine not held, or a caller let
    // in past the bound.
    ULONGLONG holdingBegan = 0;
};
