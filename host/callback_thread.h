// A worker thread whose Run and OnExit invoke two callbacks with one stored argument.
#pragma once

#include "host/callback.h"
#include "host/thread_base.h"

class CallbackThread : public CThreadBase {
public:
    using ThreadCallback = Callback<bool, void*>;

    CallbackThread() = default;
    ~CallbackThread() override;

    // Set the callbacks first: they stay unchanged while the thread runs.
    bool Start(void* argument);

protected:
    bool Run() override;
    bool OnExit() override;

    ThreadCallback runCallback;
    ThreadCallback exitCallback;
    void* argument = nullptr;
};
