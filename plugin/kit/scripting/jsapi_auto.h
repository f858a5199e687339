// FB::JSAPIAuto: a scripting object whose methods are registered by name with typed wrappers
// (make_method) that convert the page's arguments to the declared types.
#pragma once

#include "plugin/kit/scripting/jsapi_impl.h"

#include <boost/function.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace FB {

typedef boost::function<variant(const VariantList&)> CallMethodFunctor;

namespace detail {

template <typename T>
std::decay_t<T> ConvertArgument(const VariantList& args, std::size_t index)
{
    if (index >= args.size())
        throw invalid_arguments();
    return args[index].convert_cast<std::decay_t<T>>();
}

template <typename C, typename R, typename... A, std::size_t... I>
variant CallConverted(C* object, R (C::*method)(A...), const VariantList& args,
                      std::index_sequence<I...>)
{
    if constexpr (std::is_void_v<R>) {
        (object->*method)(ConvertArgument<A>(args, I)...);
        return variant();
    } else {
        return variant((object->*method)(ConvertArgument<A>(args, I)...));
    }
}

} // namespace detail

// Wraps a member function; extra arguments from the page are ignored, missing ones raise
// invalid_arguments, and one that does not convert raises bad_variant_cast.
template <typename C, typename R, typename... A>
CallMethodFunctor make_method(C* object, R (C::*method)(A...))
{
    return [object, method](const VariantList& args) {
        return detail::CallConverted(object, method, args, std::index_sequence_for<A...>());
    };
}

class JSAPIAuto : public JSAPIImpl {
public:
    explicit JSAPIAuto(const std::string& description);

    std::vector<std::string> GetMemberNames() const override;
    bool HasMethod(const std::string& name) const override;
    variant Invoke(const std::string& name, const VariantList& args) override;

    const std::string& GetDescription() const { return m_description; }

protected:
    void registerMethod(const std::string& name, const CallMethodFunctor& method);

private:
    std::string m_description;
    std::vector<std::string> m_methodOrder;
    std::map<std::string, CallMethodFunctor> m_methods;
};

} // namespace FB
