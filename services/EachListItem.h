// The iteration templates: call a plain function (or a member function) for
// every item of a list, with extra arguments passed along. The pose-list walks
// run from the last pose to the first, so that the function may remove the pose
// it is given.
#pragma once

#include "support/SupportDefs.h"

#include <type_traits>

namespace YPrivate {

// fn(item, args...) for every item in index order; the count is read once and
// the results are ignored.
template <class List, class Function, class... Args>
void EachListItem(List* list, Function fn, Args... args)
{
	int32 count = list->CountItems();
	for (int32 index = 0; index < count; index++)
		fn(list->ItemAt(index), args...);
}

// (item->*memberFn)(args...) for every item in index order.
template <class List, class MemberFunction, class... Args>
void EachListItemIgnoreResult(List* list, MemberFunction memberFn, Args... args)
{
	int32 count = list->CountItems();
	for (int32 index = 0; index < count; index++)
		(list->ItemAt(index)->*memberFn)(args...);
}

// fn(item, args...) in index order until one answers non-null (or true), which
// is given back at once; null (false) when none does.
template <class List, class Function, class... Args>
auto WhileEachListItem(List* list, Function fn, Args... args)
    -> decltype(fn(list->ItemAt(0), args...))
{
	int32 count = list->CountItems();
	for (int32 index = 0; index < count; index++) {
		if (auto result = fn(list->ItemAt(index), args...))
			return result;
	}
	return {};
}

// fn(pose, model, args...) for every pose that has a Model, last pose first. A
// function that also takes the pose's index after the Model,
// fn(pose, model, index, args...), is given it.
template <class PoseList, class Function, class... Args>
void EachPoseAndModel(PoseList* poseList, Function fn, Args... args)
{
	for (int32 index = poseList->CountItems() - 1; index >= 0; index--) {
		auto* pose = poseList->ItemAt(index);
		auto* model = pose->TargetModel();
		if (model == nullptr)
			continue;
		if constexpr (std::is_invocable_v<Function, decltype(pose), decltype(model), int32,
		                                  Args...>)
			fn(pose, model, index, args...);
		else
			fn(pose, model, args...);
	}
}

// fn(pose, resolvedModel, index, args...) for every pose whose Model, resolved
// through a symbolic link, is not null, last pose first.
template <class PoseList, class Function, class... Args>
void EachPoseAndResolvedModel(PoseList* poseList, Function fn, Args... args)
{
	for (int32 index = poseList->CountItems() - 1; index >= 0; index--) {
		auto* pose = poseList->ItemAt(index);
		auto* model = pose->TargetModel();
		if (model == nullptr)
			continue;
		auto* resolved = model->ResolveIfLink();
		if (resolved != nullptr)
			fn(pose, resolved, index, args...);
	}
}

} // namespace YPrivate
