// The open-with window's pose view as the relation column shows it, for real
// application files of a temporary home and a plain-text document: how well
// each application opens the document, in numbers and in words, and the
// order it gives the candidates.
#include "panels/OpenWithPoseView.h"

#include "poseview/ViewState.h"
#include "poseview/WidgetAttributeText.h"
#include "TemporaryHome.h"

#include "services/Model.h"

#include "app/Message.h"
#include "storage/AppFileInfo.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/MimeType.h"
#include "storage/NodeInfo.h"
#include "support/TypeConstants.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace YPrivate;

namespace {


entry_ref RefOf(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(YEntry(path.c_str()).GetRef(&ref), Y_OK);
	return ref;
}

// An application file of the layer that opens the types given.
std::string MakeApplication(const std::string& folder, const char* name,
                            std::vector<const char*> types)
{
	std::string path = folder + "/" + name;
	std::ofstream(path) << "#!/bin/sh\n";
	chmod(path.c_str(), 0755);
	YFile file(path.c_str(), Y_READ_WRITE);
	YAppFileInfo info(&file);
	std::string signature = std::string("application/x-vnd.test-") + name;
	EXPECT_EQ(info.SetSignature(signature.c_str()), Y_OK);
	YMessage supported;
	for (const char* type : types)
		supported.AddString("types", type);
	EXPECT_EQ(info.SetSupportedTypes(&supported), Y_OK);
	return path;
}

} // namespace

TEST(OpenWithPoseViewTest, TheRelationColumnTellsHowWellEachApplicationFits)
{
	std::string folder = test_home::FreshFolder("open-with");
	std::string document = folder + "/notes.txt";
	std::ofstream(document) << "words\n";
	{
		YNode node(document.c_str());
		YNodeInfo(&node).SetType("text/plain");
	}
	char plainText[Y_MIME_TYPE_LENGTH] = "";
	ASSERT_EQ(YMimeType("text/plain").GetShortDescription(plainText), Y_OK);

	std::string preferred = MakeApplication(folder, "Preferred", {"text/plain"});
	struct Case
	{
		std::string application;
		int32 relation;
		std::string description;
	};
	const Case cases[] = {
	    {preferred, kPreferredForType, std::string("Preferred for ") + plainText},
	    {MakeApplication(folder, "Editor", {"image/png", "text/plain"}), kHandlesType,
	     std::string("Handles ") + plainText},
	    {MakeApplication(folder, "Family", {"text"}), kHandlesSupertype, "Handles any text"},
	    {MakeApplication(folder, "Viewer", {"application/octet-stream"}), kHandlesAnyFile,
	     "Handles any file"},
	    {MakeApplication(folder, "Painter", {"image/png"}), kHandlesNone, "Does not handle file"},
	};

	YMessage request('_RRC');
	entry_ref documentRef = RefOf(document);
	request.AddRef("refs", &documentRef);
	entry_ref preferredRef = RefOf(preferred);
	OpenWithPoseView view(new Model(&documentRef), YRect(0, 0, 399, 299), request, &preferredRef);

	YColumn column("Relation", 40, 1000, 0, kAttrOpenWithRelation, Y_INT32_TYPE, false, false);
	std::vector<std::unique_ptr<Model>> models;
	std::vector<std::unique_ptr<WidgetAttributeText>> texts;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.application);
		entry_ref ref = RefOf(c.application);
		models.emplace_back(new Model(&ref));
		EXPECT_EQ(view.OpenWithRelation(models.back().get()), c.relation);
		texts.emplace_back(WidgetAttributeText::NewWidgetText(models.back().get(), &column, &view));
		EXPECT_EQ(std::string(texts.back()->FittingText(&view)), c.description);
		// Measured by its number, not by its words.
		YString number;
		number << c.relation;
		EXPECT_EQ(texts.back()->PreferredWidth(&view), YPoseView::StringWidth(number.String()));
	}
	// The better fit sorts first.
	for (size_t i = 1; i < texts.size(); i++)
		EXPECT_LT(texts[i - 1]->Compare(*texts[i], &view), 0) << cases[i].application;

	// In any other view the column knows no relation.
	YPoseView plain(new Model(&documentRef), YRect(0, 0, 399, 299), kListMode);
	std::unique_ptr<WidgetAttributeText> elsewhere(
	    WidgetAttributeText::NewWidgetText(models.front().get(), &column, &plain));
	EXPECT_STREQ(elsewhere->FittingText(&plain), "");
	EXPECT_EQ(elsewhere->PreferredWidth(&plain), YPoseView::StringWidth("0"));
}
