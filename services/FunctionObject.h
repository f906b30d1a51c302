// Function objects: small heap objects that hold a function (free or member)
// with copies of its arguments and run it when called. Threads and task loops
// receive their work in this form and own it: whoever runs a function object
// deletes it.
#pragma once

#include "support/SupportDefs.h"

#include <boost/noncopyable.hpp>

#include <tuple>
#include <type_traits>
#include <utility>

namespace YPrivate {

class FunctionObject : boost::noncopyable
{
public:
	virtual ~FunctionObject() {}
	virtual void operator()() {}
};

// A function object that keeps the value its last call returned: periodic and
// idle tasks read a bool to learn whether they are finished, file-operation
// threads keep their status.
template <class Result> class FunctionObjectWithResult : public FunctionObject
{
public:
	Result result{};
};

// A function object that can absorb a later request of the same kind, so that a
// burst of like requests runs once (TaskLoop::AccumulatedRunLater).
class AccumulatingFunctionObject : public FunctionObject
{
public:
	virtual bool CanAccumulate(const AccumulatingFunctionObject* other) const = 0;
	virtual void Accumulate(AccumulatingFunctionObject* other) = 0;
};

// What a free or member function's type tells: its class, result and
// parameters; the stored arguments are plain copies of the parameters, also of
// reference parameters.
template <class Function> struct FunctionTraits;

template <class R, class... Params> struct FunctionTraits<R (*)(Params...)>
{
	typedef R ResultType;
	typedef void ClassType;
	typedef std::tuple<std::decay_t<Params>...> Arguments;
	static constexpr bool kIsMember = false;
	static constexpr int kArgumentCount = sizeof...(Params);
};

template <class R, class C, class... Params> struct FunctionTraits<R (C::*)(Params...)>
{
	typedef R ResultType;
	typedef C ClassType;
	typedef std::tuple<std::decay_t<Params>...> Arguments;
	static constexpr bool kIsMember = true;
	static constexpr int kArgumentCount = sizeof...(Params);
};

template <class R, class C, class... Params>
struct FunctionTraits<R (C::*)(Params...) const> : FunctionTraits<R (C::*)(Params...)>
{
	typedef const C ClassType;
};

// The base a function's result picks: FunctionObject for void, else
// FunctionObjectWithResult of the result.
template <class Function, class R = typename FunctionTraits<Function>::ResultType>
struct DefaultFunctionObjectBase
{
	typedef FunctionObjectWithResult<R> Type;
	static constexpr bool kHasResult = true;
};

template <class Function> struct DefaultFunctionObjectBase<Function, void>
{
	typedef FunctionObject Type;
	static constexpr bool kHasResult = false;
};

// The generic function object: Function is a free function or, when isMember,
// a member function called on a target object; argumentCount is 0 to 5. When
// hasResult, the call's return value goes to `result`.
template <class Function, class Base, bool hasResult, bool isMember, int argumentCount>
class FunctionObjectTemplate : public Base
{
	typedef FunctionTraits<Function> Traits;
	static_assert(Traits::kIsMember == isMember, "isMember does not match the function");
	static_assert(Traits::kArgumentCount == argumentCount && argumentCount <= 5,
	              "argumentCount does not match the function");

public:
	typedef typename Traits::ClassType Target;
	typedef typename Traits::Arguments Arguments;

	template <class... Args>
	explicit FunctionObjectTemplate(Function function, Args&&... args) requires(!isMember)
	    : fFunction(function), fTarget(nullptr), fArguments(std::forward<Args>(args)...)
	{
	}

	template <class... Args>
	FunctionObjectTemplate(Target* target, Function function, Args&&... args) requires(isMember)
	    : fFunction(function), fTarget(target), fArguments(std::forward<Args>(args)...)
	{
	}

	void operator()() override
	{
		if constexpr (hasResult)
			this->result = Call(fTarget);
		else
			Call(fTarget);
	}

protected:
	// Calls the function on a target (ignored for a free function) with the
	// stored copies of the arguments.
	typename Traits::ResultType Call(Target* target)
	{
		return std::apply(
		    [this, target](auto&... arguments) -> typename Traits::ResultType {
			    if constexpr (isMember)
				    return (target->*fFunction)(arguments...);
			    else
				    return fFunction(arguments...);
		    },
		    fArguments);
	}

	Function fFunction;
	Target* fTarget;
	Arguments fArguments;
};

// The function object that the function's own type implies.
template <class Function>
using DefaultFunctionObjectTemplate =
    FunctionObjectTemplate<Function, typename DefaultFunctionObjectBase<Function>::Type,
                           DefaultFunctionObjectBase<Function>::kHasResult,
                           FunctionTraits<Function>::kIsMember,
                           FunctionTraits<Function>::kArgumentCount>;

// A function object for a free function and copies of its arguments.
template <class Function, class... Args>
requires(!std::is_member_function_pointer_v<Function>) DefaultFunctionObjectTemplate<Function>
*NewFunctionObject(Function function, Args&&... args)
{
	return new DefaultFunctionObjectTemplate<Function>(function, std::forward<Args>(args)...);
}

// A function object for a member function of an object and copies of its
// arguments; the object must outlive the call.
template <class Object, class Function, class... Args>
requires(std::is_member_function_pointer_v<Function>&& std::is_class_v<Object>)
    DefaultFunctionObjectTemplate<Function>
*NewFunctionObject(Object* object, Function function, Args&&... args)
{
	return new DefaultFunctionObjectTemplate<Function>(object, function,
	                                                   std::forward<Args>(args)...);
}

} // namespace YPrivate
