// A function object for a member function of a handler (a view, a window) that
// runs with the handler's looper locked. It holds a messenger rather than a
// pointer, so a delayed call to a view whose window has closed in the meantime
// does nothing.
#pragma once

#include "services/FunctionObject.h"

#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Messenger.h"

#include <type_traits>
#include <utility>

namespace YPrivate {

template <class Function, class Base, bool hasResult, bool isMember, int argumentCount>
class LockingFunctionObjectTemplate
    : public FunctionObjectTemplate<Function, Base, hasResult, isMember, argumentCount>
{
	typedef FunctionObjectTemplate<Function, Base, hasResult, isMember, argumentCount> Inherited;
	static_assert(isMember, "a locking function object calls a member function");

public:
	typedef typename Inherited::Target Target;

	template <class... Args>
	LockingFunctionObjectTemplate(YHandler* handler, Function function, Args&&... args)
	    : Inherited(nullptr, function, std::forward<Args>(args)...), fMessenger(handler)
	{
	}

	// Does nothing when the handler is gone, is not of the member function's
	// class, or its looper cannot be locked. The looper is locked before the
	// handler is looked up, so that the handler cannot go away meanwhile.
	void operator()() override
	{
		if (!fMessenger.LockTarget())
			return;
		YLooper* looper = nullptr;
		YHandler* handler = fMessenger.Target(&looper);
		if (Target* target = dynamic_cast<Target*>(handler)) {
			if constexpr (hasResult)
				this->result = this->Call(target);
			else
				this->Call(target);
		}
		if (looper != nullptr)
			looper->Unlock();
	}

private:
	YMessenger fMessenger;
};

// A locking function object for a member function of a handler and copies of
// its arguments.
template <class Handler, class Function, class... Args>
requires(std::is_member_function_pointer_v<Function>&&
             std::is_base_of_v<YHandler, Handler>) auto NewLockingFunctionObject(Handler* handler,
                                                                                 Function function,
                                                                                 Args&&... args)
{
	typedef DefaultFunctionObjectBase<Function> BaseChoice;
	typedef LockingFunctionObjectTemplate<Function, typename BaseChoice::Type,
	                                      BaseChoice::kHasResult, true,
	                                      FunctionTraits<Function>::kArgumentCount>
	    Result;
	return new Result(handler, function, std::forward<Args>(args)...);
}

} // namespace YPrivate
