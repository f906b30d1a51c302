// A small add-on for the image tests: one function and one piece of data to find.
#include "support/SupportDefs.h"

extern "C" {

__attribute__((visibility("default"))) int32 kernel_test_add_on_value = 1234;

__attribute__((visibility("default"))) int32 kernel_test_add_on_answer(int32 question)
{
	return question + 42;
}
}
