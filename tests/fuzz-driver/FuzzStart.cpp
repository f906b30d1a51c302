// Starts the layer's kits a libFuzzer program links before its first input,
// as the replay driver does in its main.
#include "StartLayer.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
	start_test_layer();
	return 0;
}
