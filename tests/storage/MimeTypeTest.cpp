// The MIME database on a temporary home: real files identified by name and
// contents, types installed and read back in another process, icons and
// their fallbacks, change notices, supporting applications, sniffer rules,
// node and application file information, and the roster's hooks.
#include "StorageTestSupport.h"
#include "Wait.h"
#include "Subprocess.h"

#include "app/Looper.h"
#include "app/Message.h"
#include "app/Roster.h"
#include "storage/AppFileInfo.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/IconTheme.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/NodeInfo.h"
#include "storage/PngImage.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using storage_test::home;
using storage_test::make_folder;
using storage_test::write_file;

namespace {

using test_process::capture;

// A 2 x 2 RGBA picture: red, green; then, through the "up" filter, two
// pixels that depend on the row above.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d,
    0x24, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x04, 0x99, 0x80, 0x34, 0x08, 0x34, 0x00, 0x00, 0x49, 0x5b, 0x09, 0x7a, 0x73, 0x0b, 0x37,
    0x3c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Gives an empty string if the type cannot be read, so the tests can compare with "" to say that a
// file has no type yet.
std::string type_of(const std::string& path)
{
	YNode node(path.c_str());
	YNodeInfo info(&node);
	char type[Y_MIME_TYPE_LENGTH];
	return info.GetType(type) == Y_OK ? std::string(type) : std::string();
}

// Makes a picture of size times size bytes, one per pixel, that differs with the base. Values wrap
// at 256: with base 3, byte 37 is 3 + 259 = 262, stored as 6.
YIconData test_icon(icon_size size, uint8 base)
{
	std::vector<uint8> bits(static_cast<size_t>(size) * size);
	for (size_t i = 0; i < bits.size(); i++)
		bits[i] = static_cast<uint8>(base + i * 7);
	return YIconData(size, Y_COLOR_8_BIT_TYPE, bits.data(), bits.size());
}

TEST(MimeTypeTest, RealFilesAreIdentifiedByContents)
{
	std::string folder = make_folder();
	write_file(folder + "/notes", "Plain words of text, nothing more.\n");
	write_file(folder + "/picture", std::string(reinterpret_cast<const char*>(kPng), sizeof(kPng)));
	// A copy of a system program gives the test a real executable that it may write attributes to.
	ASSERT_EQ(storage_test::run({"/bin/cp", "/bin/true", folder + "/program"}), 0);
	ASSERT_EQ(mkdir((folder + "/inner").c_str(), 0755), 0);
	write_file(folder + "/inner/deep.html", "<html><body>x</body></html>");

	for (const char* name : {"notes", "picture", "program"})
		EXPECT_EQ(update_mime_info((folder + "/" + name).c_str(), 0, 1, 0), Y_OK) << name;
	EXPECT_EQ(type_of(folder + "/notes"), "text/plain");
	EXPECT_EQ(type_of(folder + "/picture"), "image/png");
	// How the system's program was linked and what the system's database calls it vary, so any of
	// the three names will do.
	std::set<std::string> executables = {"application/x-executable", "application/x-pie-executable",
	                                     "application/x-sharedlib"};
	EXPECT_EQ(executables.count(type_of(folder + "/program")), 1u) << type_of(folder + "/program");

	// Without force a type stays; forced, every file is identified again.
	YNode notes((folder + "/notes").c_str());
	// A deliberately wrong type shows whether a call replaced it: force values 0 and 1 leave it in
	// place, and 2 identifies the file afresh.
	YNodeInfo notesInfo(&notes);
	ASSERT_EQ(notesInfo.SetType("application/x-wrong"), Y_OK);
	EXPECT_EQ(update_mime_info((folder + "/notes").c_str(), 0, 1, 0), Y_OK);
	EXPECT_EQ(update_mime_info((folder + "/notes").c_str(), 0, 1, 1), Y_OK);
	EXPECT_EQ(type_of(folder + "/notes"), "application/x-wrong");
	EXPECT_EQ(update_mime_info((folder + "/notes").c_str(), 0, 1, 2), Y_OK);
	EXPECT_EQ(type_of(folder + "/notes"), "text/plain");

	// A folder is walked when asked to, in the background when asked to.
	EXPECT_EQ(update_mime_info(folder.c_str(), 0, 1, 0), Y_OK);
	// The second argument was 0, so the call stopped at the folder itself and the file inside has
	// no type.
	EXPECT_EQ(type_of(folder + "/inner/deep.html"), "");
	EXPECT_EQ(update_mime_info(folder.c_str(), 1, 0, 0), Y_OK);
	// The third argument was 0, so the call may return before the walk is done. The test has to
	// wait for the type to appear.
	test_wait::WaitUntil([&] { return !type_of(folder + "/inner/deep.html").empty(); });
	EXPECT_EQ(type_of(folder + "/inner/deep.html"), "text/html");

	EXPECT_EQ(update_mime_info((folder + "/missing").c_str(), 0, 1, 0), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(update_mime_info(nullptr, 0, 1, 0), Y_BAD_VALUE);
	// A force value outside the known ones is refused, even though the folder exists.
	EXPECT_EQ(update_mime_info(folder.c_str(), 0, 1, 7), Y_BAD_VALUE);

	YMimeType guessed;
	EXPECT_EQ(YMimeType::GuessMimeType(kPng, sizeof(kPng), &guessed), Y_OK);
	EXPECT_STREQ(guessed.Type(), "image/png");
	// Given a name, the guess rests on the name alone: no letter.txt exists here.
	EXPECT_EQ(YMimeType::GuessMimeType("letter.txt", &guessed), Y_OK);
	EXPECT_STREQ(guessed.Type(), "text/plain");
}

TEST(MimeTypeTest, InstalledTypeReadsBackInAnotherProcess)
{
	YMimeType type("application/x-vnd.Oz-person-test");
	ASSERT_EQ(type.InitCheck(), Y_OK);
	EXPECT_FALSE(type.IsInstalled());
	ASSERT_EQ(type.Install(), Y_OK);
	// Installing twice is reported as an error, so a caller can tell whether it was the one that
	// added the type.
	EXPECT_EQ(type.Install(), Y_FILE_EXISTS);
	EXPECT_TRUE(type.IsInstalled());
	ASSERT_EQ(type.SetShortDescription("Person"), Y_OK);
	ASSERT_EQ(type.SetLongDescription("Contact information for a person."), Y_OK);
	ASSERT_EQ(type.SetPreferredApp("application/x-vnd.Oz-ORCH"), Y_OK);
	YIconData large = test_icon(Y_LARGE_ICON, 3);
	YIconData mini = test_icon(Y_MINI_ICON, 9);
	ASSERT_EQ(type.SetIcon(&large, Y_LARGE_ICON), Y_OK);
	ASSERT_EQ(type.SetIcon(&mini, Y_MINI_ICON), Y_OK);
	// A mini icon has 256 bytes and a large one 1024. The size asked for must match the picture,
	// and the large icon set above has to survive the refusal.
	EXPECT_EQ(type.SetIcon(&mini, Y_LARGE_ICON), Y_BAD_VALUE);
	YMessage info;
	const char* names[] = {"META:name", "META:email"};
	const char* publicNames[] = {"Contact Name", "E-mail"};
	// The two attributes differ in each printed number that could be mixed up: width 120,
	// alignment 0 and editable for the first; width 90, alignment 1 and not editable for the
	// second.
	for (int i = 0; i < 2; i++) {
		info.AddString("attr:name", names[i]);
		info.AddString("attr:public_name", publicNames[i]);
		info.AddInt32("attr:type", Y_STRING_TYPE);
		info.AddBool("attr:viewable", true);
		info.AddBool("attr:editable", i == 0);
		info.AddInt32("attr:width", 120 - 30 * i);
		info.AddInt32("attr:alignment", i);
		info.AddBool("attr:extra", false);
	}
	ASSERT_EQ(type.SetAttrInfo(&info), Y_OK);
	YMessage extensions;
	extensions.AddString("extensions", "vcard-test");
	ASSERT_EQ(type.SetFileExtensions(&extensions), Y_OK);

	// Builds the part of the probe's icon line that follows "icon32 " or "icon16 ". Format string
	// and hash must match print_icon in MimeProbe.cpp.
	auto hash = [](const YIconData& icon) {
		uint32 value = 2166136261u;
		for (size_t i = 0; i < icon.BitsLength(); i++)
			value = (value ^ icon.Bits()[i]) * 16777619u;
		char text[64];
		snprintf(text, sizeof(text), "%08x %zu %08x", Y_COLOR_8_BIT_TYPE, icon.BitsLength(), value);
		return std::string(text);
	};
	// The lines stand in the order in which the probe prints them. The whole text is compared, so
	// an extra, missing or reordered line fails the test.
	std::string expected = "installed 1\n"
	                       "short Person\n"
	                       "long Contact information for a person.\n"
	                       "preferred application/x-vnd.Oz-ORCH\n"
	                       "icon32 " +
	                       hash(large) + "\nicon16 " + hash(mini) +
	                       "\n"
	                       "attr META:name|Contact Name|43535452|1|1|120|0\n"
	                       "attr META:email|E-mail|43535452|1|0|90|1\n"
	                       "extensions vcard-test\n";
	EXPECT_EQ(capture({MIME_PROBE_PATH, "application/x-vnd.Oz-person-test"}), expected);

	// The extension now identifies files by name.
	YMimeType guessed;
	ASSERT_EQ(YMimeType::GuessMimeType("someone.vcard-test", &guessed), Y_OK);
	EXPECT_STREQ(guessed.Type(), "application/x-vnd.Oz-person-test");

	// Removing an item, then the type.
	ASSERT_EQ(type.SetPreferredApp(nullptr), Y_OK);
	char signature[Y_MIME_TYPE_LENGTH];
	EXPECT_EQ(type.GetPreferredApp(signature), Y_ENTRY_NOT_FOUND);
	ASSERT_EQ(type.Delete(), Y_OK);
	EXPECT_EQ(type.Delete(), Y_ENTRY_NOT_FOUND);
	EXPECT_FALSE(type.IsInstalled());
	// What is left is the system's: no description, no preferred application,
	// at most the theme's generic icon.
	std::string after = capture({MIME_PROBE_PATH, "application/x-vnd.Oz-person-test"});
	// The first 12 characters are "installed 0" and its newline. The rest is only searched, since
	// the icon lines depend on the system's theme.
	EXPECT_EQ(after.compare(0, 12, "installed 0\n"), 0) << after;
	EXPECT_EQ(after.find("short "), std::string::npos) << after;
	EXPECT_EQ(after.find("preferred "), std::string::npos) << after;
	// An icon from the theme may still be printed, so the test looks for the hash of the icon that
	// was deleted and not for "none".
	EXPECT_EQ(after.find(hash(large)), std::string::npos) << after;
}

TEST(MimeTypeTest, TypeStringsAndTheirParts)
{
	// Each string is put to IsValid and to the constructor, which must agree. An invalid string is
	// never a supertype, so its last column is false.
	struct
	{
		const char* type;
		bool valid;
		bool supertypeOnly;
	} cases[] = {
	    {"text/plain", true, false},
	    {"application/x-vnd.Oz-ORCH", true, false},
	    {"application/rss+xml", true, false},
	    {"text", true, true},
	    {"", false, false},
	    {"/plain", false, false},
	    {"text/", false, false},
	    {"text/pl ain", false, false},
	    {"text/a/b", false, false},
	    {"x || OPAL:TYPE = *", false, false},
	    {"text/\"quoted\"", false, false},
	};
	for (const auto& test : cases) {
		EXPECT_EQ(YMimeType::IsValid(test.type), test.valid) << test.type;
		YMimeType type(test.type);
		EXPECT_EQ(type.InitCheck(), test.valid ? Y_OK : Y_BAD_VALUE) << test.type;
		EXPECT_EQ(type.IsSupertypeOnly(), test.supertypeOnly) << test.type;
	}
	// A lone word such as "text" is valid, so 300 letters are refused for their number and not for
	// their kind.
	EXPECT_FALSE(YMimeType::IsValid(std::string(300, 'a').c_str()));

	YMimeType plain("text/plain");
	YMimeType super;
	ASSERT_EQ(plain.GetSupertype(&super), Y_OK);
	EXPECT_STREQ(super.Type(), "text");
	// Containment goes one way: "text" contains "text/plain", but not the reverse.
	EXPECT_TRUE(super.Contains(&plain));
	EXPECT_FALSE(plain.Contains(&super));
	// The object is its own output here. The call fails because "text" has no supertype, and it
	// must leave the object as it was: IsInstalled is asked of it below.
	EXPECT_EQ(super.GetSupertype(&super), Y_BAD_VALUE);
	EXPECT_TRUE(plain.IsInstalled());
	EXPECT_TRUE(super.IsInstalled());
	char description[Y_MIME_TYPE_LENGTH];
	EXPECT_EQ(plain.GetShortDescription(description), Y_OK);
	EXPECT_GT(strlen(description), 0u);

	// Nothing else uses this supertype, so it can appear in the supertype list only because this
	// type was installed.
	YMimeType mine("x-orchard-kind/thing");
	ASSERT_EQ(mine.Install(), Y_OK);
	YMessage types;
	ASSERT_EQ(YMimeType::GetInstalledTypes(&types), Y_OK);
	std::set<std::string> all;
	const char* name;
	for (int32 i = 0; types.FindString("types", i, &name) == Y_OK; i++)
		all.insert(name);
	EXPECT_EQ(all.count("text/plain"), 1u);
	EXPECT_EQ(all.count("x-orchard-kind/thing"), 1u);
	YMessage supertypes;
	ASSERT_EQ(YMimeType::GetInstalledSupertypes(&supertypes), Y_OK);
	std::set<std::string> supers;
	for (int32 i = 0; supertypes.FindString("super_types", i, &name) == Y_OK; i++)
		supers.insert(name);
	EXPECT_EQ(supers.count("text"), 1u);
	EXPECT_EQ(supers.count("x-orchard-kind"), 1u);
	// The message still holds the complete list from above. The call must replace that list and
	// not add to it, or index 0 would not be the one expected type.
	ASSERT_EQ(YMimeType::GetInstalledTypes("x-orchard-kind", &types), Y_OK);
	EXPECT_EQ(types.FindString("types", 0, &name), Y_OK);
	EXPECT_STREQ(name, "x-orchard-kind/thing");
	EXPECT_NE(types.FindString("types", 1, &name), Y_OK);
	// The tests share one database, so the type is taken out again.
	mine.Delete();
}

TEST(MimeTypeTest, IconsFallBackToTheThemeThenTheSupertype)
{
	// Its own icon first.
	YMimeType own("x-orchard-icons/own");
	YIconData icon = test_icon(Y_MINI_ICON, 1);
	// The type was never installed; setting an icon on it must work all the same.
	ASSERT_EQ(own.SetIcon(&icon, Y_MINI_ICON), Y_OK);
	YIconData got;
	ASSERT_EQ(own.GetIcon(&got, Y_MINI_ICON), Y_OK);
	EXPECT_TRUE(got == icon);

	// Neither the system nor the theme knows this one: the supertype's.
	YMimeType super("x-orchard-icons");
	// The supertype gets a large icon only. The unknown type therefore finds a large one through
	// it, but no mini one: a size that is missing is not made from the other.
	YIconData superIcon = test_icon(Y_LARGE_ICON, 77);
	ASSERT_EQ(super.SetIcon(&superIcon, Y_LARGE_ICON), Y_OK);
	YMimeType unknown("x-orchard-icons/unknown");
	ASSERT_EQ(unknown.GetIcon(&got, Y_LARGE_ICON), Y_OK);
	EXPECT_TRUE(got == superIcon);
	EXPECT_EQ(unknown.GetIcon(&got, Y_MINI_ICON), Y_ENTRY_NOT_FOUND);

	// A system type with a theme icon: a 32-bit picture of the right size.
	std::string themeIcon = YPrivate::find_theme_icon({"text-plain", "text-x-generic"}, 32);
	// Skipping here loses only the theme part; the checks above have already run.
	if (themeIcon.empty())
		GTEST_SKIP() << "no icon theme with a text icon on this system";
	YMimeType plain("text/plain");
	ASSERT_EQ(plain.GetIcon(&got, Y_LARGE_ICON), Y_OK);
	EXPECT_EQ(got.Format(), Y_RGB_32_BIT_TYPE);
	// Four bytes a pixel, so 4096 in all, unlike the one-byte pixels that test_icon makes.
	ASSERT_EQ(got.BitsLength(), 32u * 32u * 4u);
	const uint32* pixels = reinterpret_cast<const uint32*>(got.Bits());
	int opaque = 0;
	// Counts the pixels whose top byte, the alpha, is above half. More than 100 of 1024 shows that
	// something was drawn, without depending on one theme's picture.
	for (int i = 0; i < 32 * 32; i++)
		opaque += (pixels[i] >> 24) > 128;
	EXPECT_GT(opaque, 100);
}

TEST(MimeTypeTest, PngPicturesDecode)
{
	YPrivate::RgbaImage image;
	ASSERT_EQ(YPrivate::decode_png(kPng, sizeof(kPng), &image), Y_OK);
	ASSERT_EQ(image.width, 2);
	ASSERT_EQ(image.height, 2);
	// Pixels run row by row from the top, with alpha in the highest byte: 0xFFFF0000 is opaque
	// red, 0xFF00FF00 opaque green, and 0x7FFFFEFF is about half transparent.
	EXPECT_EQ(image.pixels, (std::vector<uint32>{0xFFFF0000, 0xFF00FF00, 0xFEFF00FF, 0x7FFFFEFF}));
	YPrivate::RgbaImage scaled = YPrivate::scale_image(image, 16);
	// Indexes 0 and 15 are the two ends of the top row at a width of 16. They must keep the pure
	// colours of the source's top corners, with no blending of red and green.
	EXPECT_EQ(scaled.pixels[0], 0xFFFF0000u);
	EXPECT_EQ(scaled.pixels[15], 0xFF00FF00u);

	// Damaged data is an error, whatever byte is broken or missing.
	for (size_t cut = 0; cut < sizeof(kPng); cut++)
		EXPECT_NE(YPrivate::decode_png(kPng, cut, &image), Y_OK) << cut;
	unsigned char broken[sizeof(kPng)];
	// The loop starts after the 8-byte PNG signature and stops before the last 12 bytes, which are
	// the closing IEND chunk. The damage thus falls in the chunks that the decoder has to
	// interpret.
	for (size_t at = 8; at < sizeof(kPng) - 12; at++) {
		// A fresh copy each time keeps the damage to a single byte; flipping all its bits makes
		// sure that it changes.
		memcpy(broken, kPng, sizeof(kPng));
		broken[at] ^= 0xFF;
		YPrivate::decode_png(broken, sizeof(broken), &image); // no crash, whatever it says
	}
}

// Collects the notices sent to it.
class NoticeCollector : public YLooper
{
public:
	NoticeCollector() : YLooper("notices") {}

	// Keeps a copy of the message, so that Next can hand it out after this call has returned.
	void MessageReceived(YMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fNotices.push_back(*message);
		fArrived.notify_all();
	}

	// Gives the oldest notice, waiting for one if needed. If none comes within kPatience
	// microseconds it returns false and leaves the output alone. The condition is tested before
	// waiting too, so a notice that arrived earlier is not missed.
	bool Next(YMessage* notice)
	{
		std::unique_lock<std::mutex> lock(fLock);
		if (!fArrived.wait_for(lock, std::chrono::microseconds(test_wait::kPatience), [this] { return !fNotices.empty(); }))
			return false;
		*notice = fNotices.front();
		fNotices.pop_front();
		return true;
	}

private:
	// Guards fNotices, which MessageReceived fills and Next empties.
	std::mutex fLock;
	std::condition_variable fArrived;
	std::deque<YMessage> fNotices;
};

TEST(MimeTypeTest, ChangesAreSentToWatchers)
{
	NoticeCollector* collector = new NoticeCollector;
	collector->Run();
	YMessenger target(collector);
	// Watching has to start before the first change, or its notice would not reach the collector.
	ASSERT_EQ(YMimeType::StartWatching(target), Y_OK);

	YMimeType app("application/x-vnd.Oz-notice-test");
	YMimeType document("text/x-orchard-notice");
	// The changes are stored as functions and run one at a time in the loop below, so each notice
	// can be matched to the change that caused it.
	struct
	{
		std::function<status_t()> change;
		int32 which;
		const char* type;
		const char* extraType;
	} cases[] = {
	    {[&] { return document.SetPreferredApp("application/x-vnd.Oz-notice-test"); },
	     Y_PREFERRED_APP_CHANGED, "text/x-orchard-notice", nullptr},
	    {[&] {
		     YIconData icon = test_icon(Y_LARGE_ICON, 5);
		     return document.SetIcon(&icon, Y_LARGE_ICON);
	     },
	     Y_ICON_CHANGED, "text/x-orchard-notice", nullptr},
	    {[&] {
		     YIconData icon = test_icon(Y_MINI_ICON, 5);
		     // Two types are involved: the notice names the application as its type and the
		     // document's type as the extra one.
		     return app.SetIconForType("text/x-orchard-notice", &icon, Y_MINI_ICON);
	     },
	     Y_ICON_FOR_TYPE_CHANGED, "application/x-vnd.Oz-notice-test", "text/x-orchard-notice"},
	    {[&] {
		     entry_ref ref;
		     get_ref_for_path("/bin/true", &ref);
		     return app.SetAppHint(&ref);
	     },
	     Y_APP_HINT_CHANGED, "application/x-vnd.Oz-notice-test", nullptr},
	};
	for (const auto& test : cases) {
		ASSERT_EQ(test.change(), Y_OK);
		YMessage notice;
		// Takes one notice for one change. A surplus notice would stay queued and be read in the
		// next case, where its oz:which would not fit.
		ASSERT_TRUE(collector->Next(&notice));
		EXPECT_EQ(notice.what, Y_MIME_TYPE_CHANGED);
		int32 which = 0;
		const char* type = "";
		EXPECT_EQ(notice.FindInt32("oz:which", &which), Y_OK);
		EXPECT_EQ(which, test.which);
		EXPECT_EQ(notice.FindString("oz:type", &type), Y_OK);
		EXPECT_STREQ(type, test.type);
		const char* extra = nullptr;
		if (test.extraType != nullptr) {
			EXPECT_EQ(notice.FindString("oz:extra_type", &extra), Y_OK);
			EXPECT_STREQ(extra, test.extraType);
		} else {
			// When no second type is involved the field must be absent, not merely empty.
			EXPECT_NE(notice.FindString("oz:extra_type", &extra), Y_OK);
		}
	}
	// The hint was set by the last case above, so this check depends on the loop having run to its
	// end.
	entry_ref hint;
	ASSERT_EQ(app.GetAppHint(&hint), Y_OK);
	EXPECT_STREQ(hint.name, "true");

	ASSERT_EQ(YMimeType::StopWatching(target), Y_OK);
	// Stopping twice is an error, which shows that the first call really removed the target.
	EXPECT_EQ(YMimeType::StopWatching(target), Y_ENTRY_NOT_FOUND);
	collector->Lock();
	collector->Quit();
}

TEST(MimeTypeTest, SupportingAppsComeExactFirst)
{
	YMessage types;
	types.AddString("types", "text/x-orchard-support");
	YMimeType exact("application/x-vnd.Oz-exact");
	ASSERT_EQ(exact.SetSupportedTypes(&types), Y_OK);
	// The message is used again. Without emptying it, the second application would claim the exact
	// type as well and the order would prove nothing.
	types.MakeEmpty();
	types.AddString("types", "text");
	YMimeType super("application/x-vnd.Oz-any-text");
	ASSERT_EQ(super.SetSupportedTypes(&types), Y_OK);

	YMessage apps;
	ASSERT_EQ(YMimeType("text/x-orchard-support").GetSupportingApps(&apps), Y_OK);
	const char* first = "";
	const char* second = "";
	ASSERT_EQ(apps.FindString("applications", 0, &first), Y_OK);
	ASSERT_EQ(apps.FindString("applications", 1, &second), Y_OK);
	EXPECT_STREQ(first, "application/x-vnd.Oz-exact");
	EXPECT_STREQ(second, "application/x-vnd.Oz-any-text");
	// The two counts tell a reader where the list divides: here one application for the exact
	// type, followed by one that supports its supertype.
	int32 sub = 0, supers = 0;
	EXPECT_EQ(apps.FindInt32("oz:sub", &sub), Y_OK);
	EXPECT_EQ(apps.FindInt32("oz:super", &supers), Y_OK);
	EXPECT_EQ(sub, 1);
	EXPECT_EQ(supers, 1);

	types.MakeEmpty();
	types.AddString("types", "not a type");
	// One invalid type makes the call refuse the list, and the types stored earlier must still be
	// there afterwards.
	EXPECT_EQ(exact.SetSupportedTypes(&types), Y_BAD_VALUE);
	YMessage back;
	ASSERT_EQ(exact.GetSupportedTypes(&back), Y_OK);
	ASSERT_EQ(back.FindString("types", 0, &first), Y_OK);
	EXPECT_STREQ(first, "text/x-orchard-support");
}

TEST(MimeTypeTest, SnifferRulesIdentifyFiles)
{
	// Each string departs from the accepted form shown further down, for instance by an unclosed
	// parenthesis, an empty alternative, or a range that ends before it starts.
	const char* bad[] = {
	    "",
	    "2.0 (\"x\")",
	    "0.5",
	    "0.5 \"x\"",
	    "0.5 (\"x\"",
	    "0.5 (\"x\" | )",
	    "0.5 [9:2] (\"x\")",
	    "0.5 (0x123)",
	    "0.5 (\"ab\" & \"a\")",
	    "0.5 (\"\\x4\")",
	    "0.5 -x (\"a\")",
	};
	YString error;
	for (const char* rule : bad) {
		EXPECT_EQ(YMimeType::CheckSnifferRule(rule, &error), Y_BAD_MIME_SNIFFER_RULE) << rule;
		// A refused rule must also come with an explanation in the string.
		EXPECT_FALSE(error.IsEmpty()) << rule;
	}
	YMimeType type("application/x-vnd.Oz-sniffed");
	EXPECT_EQ(type.SetSnifferRule("0.5 (\"x\""), Y_BAD_MIME_SNIFFER_RULE);
	// The doubled backslash puts a backslash and an n into the rule, which the rule's own parser
	// turns into a newline. Case is ignored for the second pattern only. A range limits where a
	// pattern may begin, not where it ends.
	const char* text = "0.9 [0:8] (\"ORCHARD\" | 'ORCH2') -i [0:4] (\"\\nmagic\")";
	ASSERT_EQ(type.SetSnifferRule(text), Y_OK);
	YString rule;
	ASSERT_EQ(type.GetSnifferRule(&rule), Y_OK);
	// The rule must come back as it was written, including spacing and quotes, and not rebuilt
	// from its parsed form.
	EXPECT_STREQ(rule.String(), text);

	// Both conditions must hold, each within its range.
	struct
	{
		const char* contents;
		bool sniffed;
	} files[] = {
	    {"..ORCHARD\nMAGIC and more", false}, // the second pattern lies past its range
	    {"ORCHARD\nmagic", false},
	    {"\nmagicORCHARD", true},
	    {"\nMagiORCH2", false},
	    {"\nMAGIC.ORCH2", true},
	    {"\nmagic.........ORCHARD", false}, // the first pattern begins past offset 8
	};
	std::string folder = make_folder();
	int n = 0;
	for (const auto& test : files) {
		// Every case gets a new file: with force 0 a type left over from the case before would
		// stay and hide the result.
		std::string path = folder + "/file" + std::to_string(n++);
		write_file(path, test.contents);
		ASSERT_EQ(update_mime_info(path.c_str(), 0, 1, 0), Y_OK);
		EXPECT_EQ(type_of(path) == "application/x-vnd.Oz-sniffed", test.sniffed) << test.contents;
	}
	// The rule would otherwise go on claiming files in the tests that follow.
	ASSERT_EQ(type.Delete(), Y_OK);
}

TEST(MimeTypeTest, NodeInfoRefusesAStoredTypeThatIsNoValidType)
{
	std::string path = make_folder() + "/document";
	write_file(path, "text");
	YNode node(path.c_str());
	YNodeInfo info(&node);
	// Five characters and then as many as the buffer holds, so the type cannot fit even without
	// its terminator.
	const std::string tooLong = "text/" + std::string(Y_MIME_TYPE_LENGTH, 'a');
	// The lengths given to std::string keep the stored NUL, as in the 11 bytes of "text/plain"
	// with its terminator. Built from the literal alone, the string would end before it.
	const struct
	{
		std::string stored;
		status_t status; // of GetType, with the type given on Y_OK
		const char* type;
	} cases[] = {
	    {std::string("text/plain\0", 11), Y_OK, "text/plain"},
	    {"text/plain", Y_OK, "text/plain"}, // no NUL stored
	    {std::string("not a type\0", 11), Y_BAD_DATA, nullptr},
	    {tooLong + '\0', Y_BAD_DATA, nullptr}, // once given cut to a valid-looking type
	    {std::string("\0", 1), Y_BAD_DATA, nullptr},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.stored.substr(0, 20));
		// The same bytes go into both attributes, because the type and the preferred application
		// must pass the same check.
		for (const char* attribute : {"OPAL:TYPE", "OPAL:PREF_APP"}) {
			ASSERT_EQ(node.WriteAttr(attribute, Y_MIME_STRING_TYPE, 0, test.stored.data(),
			                         test.stored.size()),
			          static_cast<ssize_t>(test.stored.size()));
		}
		char type[Y_MIME_TYPE_LENGTH];
		// Filling the buffer leaves no NUL in it, so the comparison below holds only if GetType
		// writes the terminator itself, also when none was stored.
		memset(type, 'x', sizeof(type));
		EXPECT_EQ(info.GetType(type), test.status);
		char signature[Y_MIME_TYPE_LENGTH];
		EXPECT_EQ(info.GetPreferredApp(signature), test.status);
		if (test.status == Y_OK) {
			EXPECT_STREQ(type, test.type);
			EXPECT_STREQ(signature, test.type);
		}
	}
	EXPECT_EQ(info.GetType(nullptr), Y_BAD_VALUE);
}

TEST(MimeTypeTest, NodeInfoGivesTheNodesOwnItemsOnly)
{
	std::string path = make_folder() + "/document";
	write_file(path, "text");
	YNode node(path.c_str());
	YNodeInfo info(&node);
	ASSERT_EQ(info.InitCheck(), Y_OK);
	char text[Y_MIME_TYPE_LENGTH];
	// The file has contents that could be identified, yet GetType reports only a stored type and
	// does not guess.
	EXPECT_EQ(info.GetType(text), Y_ENTRY_NOT_FOUND);
	EXPECT_EQ(info.SetType("not a type"), Y_BAD_VALUE);
	ASSERT_EQ(info.SetType("x-orchard-node/doc"), Y_OK);
	ASSERT_EQ(info.GetType(text), Y_OK);
	EXPECT_STREQ(text, "x-orchard-node/doc");

	// The type has an icon; the node has none of its own.
	YMimeType type("x-orchard-node/doc");
	YIconData typeIcon = test_icon(Y_LARGE_ICON, 40);
	ASSERT_EQ(type.SetIcon(&typeIcon, Y_LARGE_ICON), Y_OK);
	YIconData got;
	// GetIcon looks at the node alone, while GetOrchardIcon goes on to the icon of the node's
	// type. The pair of checks keeps the two apart.
	EXPECT_EQ(info.GetIcon(&got, Y_LARGE_ICON), Y_ENTRY_NOT_FOUND);
	EXPECT_FALSE(YPrivate::CheckNodeIconHintPrivate(&node, false));
	ASSERT_EQ(info.GetOrchardIcon(&got, Y_LARGE_ICON), Y_OK);
	EXPECT_TRUE(got == typeIcon);

	// Another base gives a picture different from the type's, so the comparison shows which of the
	// two was returned.
	YIconData nodeIcon = test_icon(Y_LARGE_ICON, 90);
	ASSERT_EQ(info.SetIcon(&nodeIcon, Y_LARGE_ICON), Y_OK);
	EXPECT_TRUE(YPrivate::CheckNodeIconHintPrivate(&node, false));
	ASSERT_EQ(info.GetIcon(&got, Y_LARGE_ICON), Y_OK);
	EXPECT_TRUE(got == nodeIcon);
	attr_info attr;
	ASSERT_EQ(node.GetAttrInfo("OPAL:L:STD_ICON", &attr), Y_OK);
	EXPECT_EQ(attr.type, Y_LARGE_ICON_TYPE);
	// 32 by 32 pixels at one byte each.
	EXPECT_EQ(attr.size, 1024);
	// The program writes its icons as 'CLRB'; they read the same.
	std::vector<uint8> mini(256, 0x3F);
	// Written past YNodeInfo with a different attribute type code. 256 bytes are 16 by 16 pixels,
	// so only the code differs from what a mini icon needs.
	ASSERT_EQ(node.WriteAttr("OPAL:M:STD_ICON", Y_COLOR_8_BIT_TYPE, 0, mini.data(), 256), 256);
	ASSERT_EQ(info.GetIcon(&got, Y_MINI_ICON), Y_OK);
	EXPECT_EQ(got.BitsLength(), 256u);
	EXPECT_EQ(got.Bits()[100], 0x3F);
	// A damaged icon attribute is an error.
	ASSERT_EQ(node.WriteAttr("OPAL:M:STD_ICON", Y_COLOR_8_BIT_TYPE, 0, mini.data(), 100), 100);
	// 100 bytes are no whole mini icon; the reader must get an error and not a partly filled
	// picture.
	EXPECT_EQ(info.GetIcon(&got, Y_MINI_ICON), Y_BAD_DATA);

	ASSERT_EQ(info.SetPreferredApp("application/x-vnd.Oz-ORCH"), Y_OK);
	ASSERT_EQ(info.GetPreferredApp(text), Y_OK);
	EXPECT_STREQ(text, "application/x-vnd.Oz-ORCH");
	ASSERT_EQ(info.SetPreferredApp(nullptr), Y_OK);
	EXPECT_EQ(info.GetPreferredApp(text), Y_ENTRY_NOT_FOUND);
}

TEST(MimeTypeTest, ApplicationsAreFoundThroughTheRoster)
{
	std::string folder = make_folder();
	std::string appPath = folder + "/Editor";
	ASSERT_EQ(storage_test::run({"/bin/cp", "/bin/true", appPath}), 0);
	{
		// The block closes the writable file before it is opened again for reading, so the values
		// checked below come from the file and not from this object.
		YFile file(appPath.c_str(), Y_READ_WRITE);
		YAppFileInfo info(&file);
		ASSERT_EQ(info.SetSignature("application/x-vnd.Oz-test-editor"), Y_OK);
		ASSERT_EQ(info.SetAppFlags(Y_MULTIPLE_LAUNCH | Y_BACKGROUND_APP), Y_OK);
		YMessage types;
		types.AddString("types", "text/x-orchard-memo");
		ASSERT_EQ(info.SetSupportedTypes(&types), Y_OK);
		version_info version = {1, 2, 3, 0, 0, "1.2.3", "Editor 1.2.3, a test"};
		ASSERT_EQ(info.SetVersionInfo(&version, Y_APP_VERSION_KIND), Y_OK);
		YIconData memoIcon = test_icon(Y_MINI_ICON, 12);
		ASSERT_EQ(info.SetIconForType("text/x-orchard-memo", &memoIcon, Y_MINI_ICON), Y_OK);
	}
	YFile file(appPath.c_str(), Y_READ_ONLY);
	YAppFileInfo info(&file);
	char signature[Y_MIME_TYPE_LENGTH];
	ASSERT_EQ(info.GetSignature(signature), Y_OK);
	EXPECT_STREQ(signature, "application/x-vnd.Oz-test-editor");
	uint32 flags = 0;
	ASSERT_EQ(info.GetAppFlags(&flags), Y_OK);
	EXPECT_EQ(flags, uint32(Y_MULTIPLE_LAUNCH | Y_BACKGROUND_APP));
	version_info version;
	ASSERT_EQ(info.GetVersionInfo(&version, Y_APP_VERSION_KIND), Y_OK);
	EXPECT_EQ(version.middle, 2u);
	EXPECT_STREQ(version.long_info, "Editor 1.2.3, a test");
	// This kind was never set. The call still succeeds and gives zeros, so callers cannot use the
	// status to learn whether a version was stored.
	EXPECT_EQ(info.GetVersionInfo(&version, Y_SYSTEM_VERSION_KIND), Y_OK);
	EXPECT_EQ(version.major, 0u);
	YIconData got;
	ASSERT_EQ(info.GetIconForType("text/x-orchard-memo", &got, Y_MINI_ICON), Y_OK);
	EXPECT_TRUE(got == test_icon(Y_MINI_ICON, 12));
	// Only the mini icon was stored for this type.
	EXPECT_EQ(info.GetIconForType("text/x-orchard-memo", &got, Y_LARGE_ICON), Y_ENTRY_NOT_FOUND);

	// Identifying the application registers it; a document of the type it
	// handles then opens with it.
	ASSERT_EQ(update_mime_info(appPath.c_str(), 0, 1, 0), Y_OK);
	// The file is a copy of /bin/true, as in the first test, but here it carries application
	// information and gets the type for applications.
	EXPECT_EQ(type_of(appPath), Y_APP_MIME_TYPE);
	YMessage apps;
	ASSERT_EQ(YMimeType("text/x-orchard-memo").GetSupportingApps(&apps), Y_OK);
	const char* supporter = "";
	ASSERT_EQ(apps.FindString("applications", 0, &supporter), Y_OK);
	EXPECT_STREQ(supporter, "application/x-vnd.Oz-test-editor");

	YMimeType memo("text/x-orchard-memo");
	ASSERT_EQ(memo.SetPreferredApp("application/x-vnd.Oz-test-editor"), Y_OK);
	std::string documentPath = folder + "/shopping";
	write_file(documentPath, "milk");
	YNode document(documentPath.c_str());
	YNodeInfo documentInfo(&document);
	// The type is set by hand, since nothing in the contents "milk" marks the file as a memo.
	ASSERT_EQ(documentInfo.SetType("text/x-orchard-memo"), Y_OK);

	entry_ref documentRef, appRef, found;
	ASSERT_EQ(get_ref_for_path(documentPath.c_str(), &documentRef), Y_OK);
	ASSERT_EQ(get_ref_for_path(appPath.c_str(), &appRef), Y_OK);
	// The search goes from the document's type to the preferred application's signature, and from
	// there to the file that identifying the application made known.
	ASSERT_EQ(oz_roster->FindApp(&documentRef, &found), Y_OK);
	EXPECT_EQ(found, appRef);
	ASSERT_EQ(oz_roster->FindApp("application/x-vnd.Oz-test-editor", &found), Y_OK);
	EXPECT_EQ(found, appRef);
	// The hint is checked: a file that is no longer that application is not
	// offered.
	YFile changed(appPath.c_str(), Y_READ_WRITE);
	YAppFileInfo changedInfo(&changed);
	// The memo type still prefers the old signature and the file is still in its place; only the
	// signature inside the file has changed. Finding it again would open the document with the
	// wrong application.
	ASSERT_EQ(changedInfo.SetSignature("application/x-vnd.Oz-other"), Y_OK);
	EXPECT_NE(oz_roster->FindApp(&documentRef, &found), Y_OK);
}

} // namespace
