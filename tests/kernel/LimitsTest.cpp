// The process's limit of open files.
#include "kernel/OS.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Puts the limits back as they were, whatever the test did.
class LimitsTest : public ::testing::Test
{
protected:
	void SetUp() override { ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &fSaved), 0); }
	void TearDown() override { setrlimit(RLIMIT_NOFILE, &fSaved); }

	rlimit fSaved;
};

TEST_F(LimitsTest, TheLimitIsTheProcessSoftLimit)
{
	int32 limit = get_open_file_limit();
	ASSERT_GT(limit, 0);
	if (fSaved.rlim_cur != RLIM_INFINITY) {
		EXPECT_EQ(static_cast<rlim_t>(limit), fSaved.rlim_cur);
	}

	ASSERT_EQ(set_open_file_limit(limit - 1), Y_OK);
	EXPECT_EQ(get_open_file_limit(), limit - 1);
	rlimit now;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
	EXPECT_EQ(now.rlim_cur, static_cast<rlim_t>(limit - 1));
	EXPECT_EQ(now.rlim_max, fSaved.rlim_max);

	EXPECT_EQ(set_open_file_limit(0), Y_BAD_VALUE);
	EXPECT_EQ(set_open_file_limit(-3), Y_BAD_VALUE);
}

// Past the hard limit the hard limit rises with it, where the process may raise
// it; where it may not, nothing changes.
TEST_F(LimitsTest, RaisingPastTheHardLimitRaisesItOrChangesNothing)
{
	if (fSaved.rlim_max == RLIM_INFINITY || fSaved.rlim_max >= static_cast<rlim_t>(Y_INT32_MAX))
		GTEST_SKIP() << "no finite hard limit to pass";
	int32 hard = static_cast<int32>(fSaved.rlim_max);
	ASSERT_EQ(set_open_file_limit(hard - 1), Y_OK);
	status_t status = set_open_file_limit(hard + 1);
	rlimit now;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
	if (status == Y_OK) {
		EXPECT_EQ(get_open_file_limit(), hard + 1);
		EXPECT_GE(now.rlim_max, static_cast<rlim_t>(hard + 1));
	} else {
		EXPECT_LT(status, 0);
		EXPECT_EQ(get_open_file_limit(), hard - 1);
		EXPECT_EQ(now.rlim_max, fSaved.rlim_max);
	}
}

} // namespace
