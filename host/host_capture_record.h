// The host's record of captures (common/capture_record.h): who asked for each capture, and so
// whom its report is for.
#pragma once

#include "common/capture_record.h"
#include "host/websocket_connection.h"

// Whoever asks for a capture.
class EngineCaller {
public:
    // No one: a page that has gone, a capture given up, a start nobody asked for.
    EngineCaller() = default;
    static EngineCaller Page(const WebSocketConnectionRef& page) { return EngineCaller(page); }
    static EngineCaller Pipe() { return EngineCaller(Kind::Pipe); }
    static EngineCaller StartUp() { return EngineCaller(Kind::StartUp); }
    static EngineCaller NativeReply() { return EngineCaller(Kind::NativeReply); }

    bool IsNoOne() const { return kind == Kind::NoOne; }
    bool IsPage() const { return kind == Kind::Page; }
    // The page; empty for every other caller.
    const WebSocketConnectionRef& PageRef() const { return page; }
    bool operator==(const EngineCaller& other) const
    {
        return kind == other.kind && (kind != Kind::Page || page.NamesSameAs(other.page));
    }

private:
    enum class Kind { NoOne, Page, Pipe, StartUp, NativeReply };
    explicit EngineCaller(Kind kind) : kind(kind) {}
    explicit EngineCaller(const WebSocketConnectionRef& page) : kind(Kind::Page), page(page) {}

    Kind kind = Kind::NoOne;
    WebSocketConnectionRef page;
};

using HostCaptureRecord = CaptureRecord<EngineCaller>;

// The host's one record; guarded by g_locker.
HostCaptureRecord& HostCaptures();
