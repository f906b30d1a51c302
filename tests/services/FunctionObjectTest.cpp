/*
 * Wraps free functions and member functions, with their arguments, in objects made by
 * NewFunctionObject, then calls them and checks what they leave behind. A function that returns
 * something is read through the result member of its FunctionObjectWithResult base after the call;
 * a void one shows through a global or the Counter it changes. The caller owns the object and
 * deletes it.
 */
#include "services/FunctionObject.h"

#include "support/String.h"

#include <gtest/gtest.h>

#include <memory>

using namespace YPrivate;

namespace {

int32 Sum5(int32 a, int32 b, int32 c, int32 d, int32 e)
{
	// Each argument lands in its own decimal digit, so a swapped or lost one shows: 1, 2, 3, 4, 5
	// give 54321.
	return a + b * 10 + c * 100 + d * 1000 + e * 10000;
}

int32 gTouched = 0;
void Touch()
{
	gTouched++;
}

// Reference parameters: the function object must keep copies, not references.
YString gSeen;
void AppendAndRecord(YString& string, const YString& suffix, int32& counter)
{
	string << suffix;
	counter++;
	gSeen.SetToFormat("%s:%d", string.String(), static_cast<int>(counter));
}

class Counter
{
public:
	bool Add(int32 amount)
	{
		fValue += amount;
		// True from 10 up: adding 4 three times gives 4, 8 and 12, so the result turns true at the
		// third call.
		return fValue >= 10;
	}
	int32 Value() const { return fValue; }
	void Reset() { fValue = 0; }

private:
	int32 fValue = 0;
};

} // namespace

TEST(FunctionObjectTest, FreeFunctionsWithAndWithoutResult)
{
	auto* sum = NewFunctionObject(&Sum5, 1, 2, 3, 4, 5);
	FunctionObjectWithResult<int32>* withResult = sum;
	(*withResult)();
	EXPECT_EQ(withResult->result, 54321);
	delete sum;

	gTouched = 0;
	FunctionObject* touch = NewFunctionObject(&Touch);
	(*touch)();
	(*touch)();
	EXPECT_EQ(gTouched, 2);
	delete touch;
}

TEST(FunctionObjectTest, MemberFunctionsPickTheirBaseByResult)
{
	Counter counter;
	FunctionObjectWithResult<bool>* add = NewFunctionObject(&counter, &Counter::Add, 4);
	(*add)();
	EXPECT_FALSE(add->result);
	(*add)();
	(*add)();
	EXPECT_TRUE(add->result);
	EXPECT_EQ(counter.Value(), 12);
	delete add;

	FunctionObjectWithResult<int32>* value = NewFunctionObject(&counter, &Counter::Value);
	(*value)();
	EXPECT_EQ(value->result, 12);
	delete value;

	FunctionObject* reset = NewFunctionObject(&counter, &Counter::Reset);
	(*reset)();
	EXPECT_EQ(counter.Value(), 0);
	delete reset;
}

TEST(FunctionObjectTest, ReferenceArgumentsAreCopiedAtCreation)
{
	YString string("a");
	YString suffix("b");
	int32 counter = 0;
	std::unique_ptr<FunctionObject> append(
	    NewFunctionObject(&AppendAndRecord, string, suffix, counter));

	// Changing the caller's values after creation does not reach the copies.
	string = "changed";
	suffix = "x";
	counter = 100;
	(*append)();
	// The stored "a" took the stored "b", and the stored counter went from 0 to 1.
	EXPECT_EQ(gSeen, "ab:1");
	// The calls work on the stored copies, which keep what the last call did.
	(*append)();
	EXPECT_EQ(gSeen, "abb:2");
	EXPECT_EQ(string, "changed");
	EXPECT_EQ(counter, 100);
}
