// Fuzz target: a message another program drops on a folder. The input is a
// flattened message, or else a run of fields built from a few bytes each
// (which field of a drop, and its bytes; large lengths make texts and
// pictures around the size limit). The message is read, and then dropped on a real folder, with
// no view, as the info window's icon drops it. A suggested name stays a
// plain name, limits hold, and the drop makes at most one file, in that
// folder, which holds exactly the text dropped when it is a text clipping;
// oversized data makes none, and nothing appears beside the folder.
#include "../../services/fuzz/FuzzHome.h"
#include "FuzzFolder.h"
#include "poseview/DropMessage.h"
#include "poseview/PoseView.h"

#include "services/Model.h"

#include "app/Message.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace YPrivate;

namespace {

const std::string& Folder()
{
	static const std::string folder = [] {
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
		std::string made = FuzzHome::Path() + "/drops/in";
		std::filesystem::create_directories(made);
		return made;
	}();
	return folder;
}

std::set<std::string> Listing(const std::string& path)
{
	std::set<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(path))
		names.insert(entry.path().filename().string());
	return names;
}

// Strings of the negotiated lists, in the order of the steps' codes.
const char* const kStringFields[] = {"oz:types", "oz:filetypes", "oz:type_descriptions",
                                     "oz:actionspecifier", "oz:clip_name"};

// Lengths from this one on stand for sizes around the limit of what a drop
// may carry, so that only inputs made for it cost megabytes.
constexpr size_t kLarge = 0xf000;

size_t Large(size_t length)
{
	return length >= kLarge ? (length % 24) * 65536 : length;
}

YMessage Built(poseview_fuzz::Bytes& bytes)
{
	YMessage message('DATA');
	while (!bytes.AtEnd()) {
		uint8_t step = bytes.Next();
		size_t length = bytes.Next();
		length = length << 8 | bytes.Next();
		switch (step % 12) {
		case 0: {
			static const uint32 actions[] = {kDragActionCopy, kDragActionMove, kDragActionLink,
			                                 kDragActionTrash, 0};
			message.AddInt32("oz:actions", int32(actions[length % 5]));
			break;
		}
		case 1:
		case 2:
		case 3:
		case 4:
		case 5:
			message.AddString(kStringFields[step % 12 - 1], bytes.String(length).c_str());
			break;
		case 6: {
			std::string text = bytes.String(length);
			message.AddData(kPlainTextType, Y_MIME_TYPE, text.data(), ssize_t(text.size()));
			break;
		}
		case 7: {
			// A text of that many bytes; from 0xf000 on, of (length % 24)
			// × 64 KiB, around the limit.
			std::string text(Large(length), 'x');
			message.AddData(kPlainTextType, Y_MIME_TYPE, text.data(), ssize_t(text.size()));
			break;
		}
		case 8: {
			std::string runs = bytes.String(length);
			message.AddData(kTextRunArrayType, Y_MIME_TYPE, runs.data(), ssize_t(runs.size()));
			break;
		}
		case 9: {
			YMessage picture('BITM');
			std::string data =
			    length >= kLarge ? std::string(Large(length), 'b') : bytes.String(length);
			picture.AddData("_data", Y_RAW_TYPE, data.data(), ssize_t(data.size()));
			static const char* const fields[] = {kBitmapClippingType, "icon/large", "icon/mini"};
			message.AddMessage(fields[length % 3], &picture);
			break;
		}
		case 10:
			message.AddInt32("buttons", int32(length));
			break;
		default: {
			YMessage data('ORIG');
			data.AddString("what", bytes.String(length).c_str());
			message.AddMessage("oz:originator-data", &data);
			message.AddPointer("src_window", reinterpret_cast<void*>(uintptr_t(length)));
			break;
		}
		}
	}
	return message;
}

void CheckPlainName(const std::string& name)
{
	if (name.size() > Y_FILE_NAME_LENGTH - 1 || name == "." || name == ".." ||
	    name.find('/') != std::string::npos)
		abort();
	for (char c : name) {
		if (uint8_t(c) < 0x20 || c == 0x7f)
			abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string& folder = Folder();
	YMessage message;
	if (message.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size)) != Y_OK) {
		poseview_fuzz::Bytes bytes(data, size);
		message = Built(bytes);
	}
	// Entries would start real copies of whatever they name.
	message.RemoveName("refs");

	DropMessage drop = ReadDropMessage(message);
	CheckPlainName(drop.clipName);
	if (drop.text.size() > size_t(kMaxClippingSize) ||
	    drop.bitmap.size() > size_t(kMaxClippingSize) ||
	    drop.styles.size() > size_t(kMaxClippingSize) ||
	    drop.fileTypes.size() > size_t(kMaxNegotiatedItems) ||
	    drop.actionSpecifiers.size() > size_t(kMaxNegotiatedItems) ||
	    drop.typeDescriptions.size() != drop.fileTypes.size() ||
	    (drop.textTooLarge && !drop.text.empty()) || (drop.bitmapTooLarge && !drop.bitmap.empty()))
		abort();

	Model target;
	YEntry entry(folder.c_str());
	entry_ref ref;
	if (entry.GetRef(&ref) != Y_OK || target.SetTo(&ref) != Y_OK)
		abort();
	YPoseView::HandleDropCommon(&message, &target, nullptr, nullptr, YPoint());

	std::set<std::string> made = Listing(folder);
	if (made.size() > 1 || Listing(FuzzHome::Path() + "/drops") != std::set<std::string>{"in"})
		abort();
	bool negotiated = (drop.offersCopy || drop.offersMove) && drop.offersFile;
	if (!negotiated && made.size() == 1) {
		std::string path = folder + "/" + *made.begin();
		std::ifstream file(path, std::ios::binary);
		std::string contents((std::istreambuf_iterator<char>(file)),
		                     std::istreambuf_iterator<char>());
		bool text = drop.hasText && !drop.textTooLarge;
		if ((!text && !drop.hasBitmap) || drop.textTooLarge || (!text && drop.bitmapTooLarge) ||
		    (text && contents != drop.text) || (!text && contents != drop.bitmap))
			abort();
		YNode node(path.c_str());
		attr_info info;
		if (node.GetAttrInfo(kClippingMarkerAttr, &info) != Y_OK || info.size != 4)
			abort();
	}
	for (const std::string& name : made)
		std::filesystem::remove(folder + "/" + name);
	return 0;
}
