// Setting up the test application for tests between processes: its signature
// and flags on the executable, its entry in the known applications, and
// quitting whatever instances a test left running.
#pragma once

#include "AppTestSupport.h"
#include "app/AppDefs.h"
#include "app/Messenger.h"
#include "app/Roster.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

namespace app_test {

constexpr const char* kTestAppSignature = "application/x-vnd.Orchard-TestApp";
constexpr const char* kTestAppPath = APP_TEST_APPLICATION_PATH;

inline void set_typed_attribute(const char* path, const char* name, type_code type,
                                const void* data, size_t size)
{
	std::string value(4 + size, '\0');
	value[0] = static_cast<char>(type >> 24);
	value[1] = static_cast<char>(type >> 16);
	value[2] = static_cast<char>(type >> 8);
	value[3] = static_cast<char>(type);
	memcpy(value.data() + 4, data, size);
	ASSERT_EQ(setxattr(path, (std::string("user.") + name).c_str(), value.data(), value.size(), 0),
	          0);
}

class RemoteAppTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The test application is a single-launch application of the layer.
		set_typed_attribute(kTestAppPath, Y_APP_SIGNATURE_ATTRIBUTE, Y_MIME_STRING_TYPE,
		                    kTestAppSignature, strlen(kTestAppSignature) + 1);
		uint32 flags = Y_SINGLE_LAUNCH;
		set_typed_attribute(kTestAppPath, Y_APP_FLAGS_ATTRIBUTE, Y_APP_FLAGS_TYPE, &flags, 4);
		ASSERT_EQ(register_known_application(kTestAppSignature, kTestAppPath), Y_OK);
	}

	void TearDown() override
	{
		YList teams;
		oz_roster->GetAppList(kTestAppSignature, &teams);
		for (int32 i = 0; i < teams.CountItems(); i++) {
			team_id team = static_cast<team_id>(reinterpret_cast<intptr_t>(teams.ItemAt(i)));
			YMessenger(kTestAppSignature, team).SendMessage(Y_QUIT_REQUESTED);
		}
		EXPECT_TRUE(wait_until([] { return !oz_roster->IsRunning(kTestAppSignature); }));
	}

	// Asks the running test application what it was given.
	YMessage Ping(team_id team = -1)
	{
		YMessage reply;
		YMessenger app(kTestAppSignature, team);
		EXPECT_EQ(app.SendMessage('ping', &reply), Y_OK);
		return reply;
	}

	static std::vector<std::string> Strings(const YMessage& message, const char* name)
	{
		std::vector<std::string> strings;
		const char* text;
		for (int32 i = 0; message.FindString(name, i, &text) == Y_OK; i++)
			strings.push_back(text);
		return strings;
	}
};

} // namespace app_test
