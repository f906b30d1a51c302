// An add-on that needs a function nobody provides: loading it must fail cleanly.
#include "support/SupportDefs.h"

extern "C" int32 kernel_test_function_nobody_defines(int32);

extern "C" __attribute__((visibility("default"))) int32 kernel_test_broken_add_on_call(int32 value)
{
	return kernel_test_function_nobody_defines(value);
}
