// Fuzz target: the column texts of what other programs store, as real
// files' names and attributes. The first byte picks a type code (or a
// pseudo attribute), the second splits the rest into two values: each is
// stored as the attribute of a file (the name kinds take it as the file's
// name instead). Each text is fitted at a wide and a narrow width and the
// two compared. A fitted text is valid UTF-8 and no wider than its column;
// the two comparisons are one order.
#include "../../services/fuzz/FuzzHome.h"
#include "poseview/PoseView.h"
#include "poseview/ViewState.h"
#include "poseview/WidgetAttributeText.h"

#include "services/Model.h"

#include "app/Refs.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace YPrivate;

namespace {

const uint32 kTypes[] = {
    Y_BOOL_TYPE,  Y_INT8_TYPE,   Y_UINT8_TYPE,  Y_CHAR_TYPE,   Y_INT16_TYPE, Y_UINT16_TYPE,
    Y_INT32_TYPE, Y_UINT32_TYPE, Y_INT64_TYPE,  Y_UINT64_TYPE, Y_OFF_T_TYPE, Y_SSIZE_T_TYPE,
    Y_TIME_TYPE,  Y_FLOAT_TYPE,  Y_DOUBLE_TYPE, Y_STRING_TYPE, Y_RAW_TYPE,   Y_MIME_STRING_TYPE};
const char* const kNamed[] = {kAttrStatName, kAttrPath, kAttrOriginalPath, kAttrMIMEType};
constexpr size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

// The home of the run, with the display offscreen for measuring.
const std::string& Folder()
{
	static const std::string& folder = []() -> const std::string& {
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
		return FuzzHome::Path();
	}();
	return folder;
}

// Whether the text is well-formed UTF-8 without control characters.
bool Showable(const char* text)
{
	YString again;
	WidgetAttributeText::MakeShowable(text, &again);
	return again == text;
}

// A file holding the value: as its name, or under the attribute.
std::string Store(int which, const std::string& value, const char* attrName, uint32 type,
                  bool asName)
{
	std::string name = "entry" + std::to_string(which);
	if (asName) {
		// What a file name can hold: no "/", no NUL, at most 255 bytes.
		std::string holdable;
		for (char c : value)
			holdable += c == '/' || c == '\0' ? '_' : c;
		holdable = holdable.substr(0, 255);
		if (!holdable.empty() && holdable != "." && holdable != "..")
			name = holdable;
	}
	std::string path = Folder() + "/" + name;
	std::ofstream(path, std::ios::binary) << "contents";
	if (!asName) {
		YNode node(path.c_str());
		node.WriteAttr(attrName, type, 0, value.data(), value.size());
	}
	return path;
}

void Check(WidgetAttributeText* text, const YColumn* column)
{
	const char* fitted = text->FittingText(nullptr);
	if (!Showable(fitted))
		abort();
	// A text that fits nothing may be left empty; else it is in the column.
	if (fitted[0] != '\0' && YPoseView::StringWidth(fitted) > column->Width() + 0.01f)
		abort();
}

} // namespace

// The font libraries keep what they load until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6Core.so\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	const std::string& folder = Folder();
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator(folder, error))
		std::filesystem::remove_all(entry.path(), error);

	size_t pick = data[0] % (kTypeCount + sizeof(kNamed) / sizeof(kNamed[0]));
	bool named = pick >= kTypeCount;
	const char* attrName = named ? kNamed[pick - kTypeCount] : "fuzz:value";
	uint32 type =
	    named ? (pick - kTypeCount == 3 ? Y_MIME_STRING_TYPE : Y_STRING_TYPE) : kTypes[pick];
	bool asName = named && strcmp(attrName, kAttrStatName) == 0;
	std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
	size_t split = rest.empty() ? 0 : data[1] % (rest.size() + 1);
	std::string paths[2] = {Store(0, rest.substr(0, split), attrName, type, asName),
	                        Store(1, rest.substr(split), attrName, type, asName)};
	if (asName && paths[0] == paths[1])
		return 0;

	std::unique_ptr<Model> models[2];
	for (int i = 0; i < 2; i++) {
		entry_ref ref;
		if (YEntry(paths[i].c_str()).GetRef(&ref) != Y_OK)
			return 0;
		models[i].reset(new Model(&ref));
		if (models[i]->InitCheck() != Y_OK)
			return 0;
	}
	for (float width : {100000.0f, 37.0f}) {
		YColumn column("", 40, width, 0, attrName, type, false, true);
		std::unique_ptr<WidgetAttributeText> texts[2] = {
		    std::unique_ptr<WidgetAttributeText>(
		        WidgetAttributeText::NewWidgetText(models[0].get(), &column, nullptr)),
		    std::unique_ptr<WidgetAttributeText>(
		        WidgetAttributeText::NewWidgetText(models[1].get(), &column, nullptr))};
		Check(texts[0].get(), &column);
		Check(texts[1].get(), &column);
		int forth = texts[0]->Compare(*texts[1], nullptr);
		int back = texts[1]->Compare(*texts[0], nullptr);
		if ((forth > 0) != (back < 0) || (forth == 0) != (back == 0))
			abort();
		if (texts[0]->Compare(*texts[0], nullptr) != 0)
			abort();
		texts[0]->CheckAttributeChanged();
		texts[0]->PreferredWidth(nullptr);
	}
	return 0;
}
