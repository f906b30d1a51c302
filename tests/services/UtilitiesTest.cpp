// The shared helpers on real files: an application's signature read from its
// attribute, whatever another disk left there.
#include "services/Utilities.h"

#include "TemporaryHome.h"
#include "services/Attributes.h"

#include "storage/File.h"
#include "support/Errors.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

using namespace YPrivate;

namespace {

// One buffer goes through four states of the same attribute in turn: absent, ordinary, too long
// without a null, and empty.
TEST(UtilitiesTest, AppSignatureIsAlwaysTerminated)
{
	std::string path = test_home::FreshFolder("utilities") + "/app";
	std::ofstream(path) << "#!/bin/sh\n";
	YFile file(path.c_str(), Y_READ_WRITE);
	ASSERT_EQ(file.InitCheck(), Y_OK);

	char signature[kMaxAppSignatureLength + 1];
	// With no null anywhere in the buffer, a terminator found later must come from the call.
	memset(signature, 'z', sizeof(signature));
	EXPECT_EQ(GetAppSignatureFromAttr(&file, signature), Y_ENTRY_NOT_FOUND);

	const char* real = "application/x-vnd.Test-App";
	ASSERT_EQ(file.WriteAttr(kAttrAppSignature, Y_MIME_STRING_TYPE, 0, real, strlen(real) + 1),
	          static_cast<ssize_t>(strlen(real) + 1));
	EXPECT_EQ(GetAppSignatureFromAttr(&file, signature), Y_OK);
	EXPECT_STREQ(signature, real);

	// Longer than a signature may be, without a terminating null.
	std::string overlong(300, 's');
	ASSERT_EQ(
	    file.WriteAttr(kAttrAppSignature, Y_MIME_STRING_TYPE, 0, overlong.data(), overlong.size()),
	    300);
	// The previous read left a null at index 26, which could pass for the terminator of a longer
	// value.
	memset(signature, 'z', sizeof(signature));
	EXPECT_EQ(GetAppSignatureFromAttr(&file, signature), Y_OK);
	// The 300 bytes are cut to the limit, and the buffer's extra byte holds the null.
	EXPECT_EQ(strlen(signature), kMaxAppSignatureLength);

	// An attribute of zero bytes still exists, so the result is Y_OK, and the earlier text must
	// not show through.
	ASSERT_EQ(file.WriteAttr(kAttrAppSignature, Y_MIME_STRING_TYPE, 0, "", 0), 0);
	EXPECT_EQ(GetAppSignatureFromAttr(&file, signature), Y_OK);
	EXPECT_STREQ(signature, "");
}

} // namespace
