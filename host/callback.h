// Owning holders of one callback target: a free function or a member function of an object,
// invoked with one argument.
#pragma once

#include <memory>

// Thrown when a holder without a target, or a member-function target without an object, is
// invoked.
class CallbackException {};

template <typename Result, typename Argument>
class CallbackObject {
public:
    virtual ~CallbackObject() = default;
    virtual Result Invoke(Argument argument) = 0;
};

template <typename Result, typename Argument>
class CallbackFunction : public CallbackObject<Result, Argument> {
public:
    using Function = Result (*)(Argument);

    explicit CallbackFunction(Function function) : function(function) {}
    Result Invoke(Argument argument) override { return function(argument); }

private:
    Function function;
};

template <typename Result, typename Object, typename Argument>
class CallbackMemberFunction : public CallbackObject<Result, Argument> {
public:
    using Method = Result (Object::*)(Argument);

    CallbackMemberFunction(Object* object, Method method) : object(object), method(method) {}
    Result Invoke(Argument argument) override
    {
        if (!object)
            throw CallbackException();
        return (object->*method)(argument);
    }

private:
    Object* object;
    Method method;
};

// A member of its owner, never copied.
template <typename Result, typename Argument>
class Callback {
public:
    Callback() = default;
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

    virtual Result Invoke(Argument argument)
    {
        if (!target)
            throw CallbackException();
        return target->Invoke(argument);
    }

    bool IsSet() const { return static_cast<bool>(target); }

    CallbackObject<Result, Argument>* SetFunction(
        typename CallbackFunction<Result, Argument>::Function function)
    {
        target.reset();
        target.reset(new CallbackFunction<Result, Argument>(function));
        return target.get();
    }

    template <typename Object>
    CallbackObject<Result, Argument>* SetMemberFunction(
        Object* object, typename CallbackMemberFunction<Result, Object, Argument>::Method method)
    {
        target.reset();
        target.reset(new CallbackMemberFunction<Result, Object, Argument>(object, method));
        return target.get();
    }

private:
    std::unique_ptr<CallbackObject<Result, Argument>> target;
};
