#include "host/callback_thread.h"

CallbackThread::~CallbackThread()
{
    // The worker invokes the callbacks, which are destroyed with this object.
    if (HasThread())
        Stop(kDefaultStopTimeoutMs);
}

bool CallbackThread::Start(void* argument)
{
    this->argument = argument;
    return CThreadBase::Start();
}

bool CallbackThread::Run()
{
    return runCallback.IsSet() ? runCallback.Invoke(argument) : false;
}

bool CallbackThread::OnExit()
{
    return exitCallback.IsSet() ? exitCallback.Invoke(argument) : false;
}
