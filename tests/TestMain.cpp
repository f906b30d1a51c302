// The main of the test programs that have no main of their own: starts the
// layer's kits the program links, then runs the tests.
#include "StartLayer.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
	start_test_layer();
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
