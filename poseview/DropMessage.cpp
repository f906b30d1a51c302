// Reading a dropped message.
#include "poseview/DropMessage.h"

#include "poseview/PoseView.h"

#include "app/Looper.h"
#include "interface/TextView.h"
#include "interface/Window.h"
#include "storage/Mime.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace YPrivate {

namespace {

// The pictures a drop may carry, in the order they are looked for.
const char* const kBitmapFields[] = {kBitmapClippingType, "icon/large", "icon/mini"};

// Reading stops at the first index that gives no string or after kMaxNegotiatedItems. A string of
// Y_MIME_TYPE_LENGTH bytes or more is cut, not skipped, so its entry still counts.
void ReadStrings(const YMessage& message, const char* name, std::vector<std::string>* strings)
{
	const char* string = nullptr;
	for (int32 i = 0; i < kMaxNegotiatedItems && message.FindString(name, i, &string) == Y_OK; i++)
		strings->emplace_back(string, strnlen(string, Y_MIME_TYPE_LENGTH - 1));
}

// Fills in the negotiated part of the drop. The actions and "oz:types" only raise flags, so
// repeated or unknown items change nothing.
void ReadActions(const YMessage& message, DropMessage* drop)
{
	int32 action = 0;
	for (int32 i = 0; message.FindInt32("oz:actions", i, &action) == Y_OK; i++) {
		switch (uint32(action)) {
		case kDragActionCopy:
			drop->offersCopy = true;
			break;
		case kDragActionMove:
			drop->offersMove = true;
			break;
		case kDragActionLink:
			drop->offersLink = true;
			break;
		case kDragActionTrash:
			drop->offersTrash = true;
			break;
		default:
			break;
		}
	}
	const char* type = nullptr;
	for (int32 i = 0; message.FindString("oz:types", i, &type) == Y_OK; i++) {
		if (strcasecmp(type, Y_FILE_MIME_TYPE) == 0)
			drop->offersFile = true;
	}
	ReadStrings(message, "oz:actionspecifier", &drop->actionSpecifiers);
	ReadStrings(message, "oz:filetypes", &drop->fileTypes);
	// Item i describes file type i.
	for (size_t i = 0; i < drop->fileTypes.size(); i++) {
		const char* description = nullptr;
		// An entry is added whether or not a description was found, which keeps both lists in
		// step: with two types and no description for the first, the result is "" and then the
		// second's text.
		drop->typeDescriptions.emplace_back(
		    message.FindString("oz:type_descriptions", int32(i), &description) == Y_OK
		        ? std::string(description, strnlen(description, Y_MIME_TYPE_LENGTH - 1))
		        : std::string());
	}
	// Handed to the drop only when the look-up succeeds, so a null originatorData means that none
	// could be read.
	auto originator = std::make_unique<YMessage>();
	if (message.FindMessage("oz:originator-data", originator.get()) == Y_OK)
		drop->originatorData = std::move(originator);
}

void ReadText(const YMessage& message, DropMessage* drop)
{
	const void* data = nullptr;
	ssize_t size = 0;
	if (message.FindData(kPlainTextType, Y_MIME_TYPE, &data, &size) != Y_OK || size < 0)
		return;
	// Set before the size check, so that refused text (hasText and textTooLarge, text empty) can
	// be told from no text at all. Empty text also counts as text.
	drop->hasText = true;
	if (size > kMaxClippingSize) {
		drop->textTooLarge = true;
		return;
	}
	drop->text.assign(static_cast<const char*>(data), size_t(size));

	// Styles only in their flattened form, and only when they read back.
	if (message.FindData(kTextRunArrayType, Y_MIME_TYPE, &data, &size) != Y_OK || size <= 0 ||
	    size > kMaxClippingSize)
		return;
	// In range for int32, as the size was just bounded by kMaxClippingSize.
	int32 runsSize = int32(size);
	text_run_array* runs = YTextView::UnflattenRunArray(data, &runsSize);
	if (runs == nullptr)
		return;
	int32 flatSize = 0;
	// The styles kept are flattened anew from the run array, not copied from the bytes received,
	// so they have the form YTextView itself writes.
	void* flat = YTextView::FlattenRunArray(runs, &flatSize);
	YTextView::FreeRunArray(runs);
	if (flat != nullptr && flatSize > 0)
		drop->styles.assign(static_cast<const char*>(flat), size_t(flatSize));
	free(flat);
}

void ReadBitmap(const YMessage& message, DropMessage* drop)
{
	// The first field that holds a message settles the matter: when that picture is too large or
	// does not flatten, the later fields are not tried.
	for (const char* field : kBitmapFields) {
		YMessage picture;
		if (message.FindMessage(field, &picture) != Y_OK)
			continue;
		drop->hasBitmap = true;
		ssize_t size = picture.FlattenedSize();
		if (size <= 0 || size > kMaxClippingSize) {
			drop->bitmapTooLarge = true;
			return;
		}
		drop->bitmap.resize(size_t(size));
		if (picture.Flatten(drop->bitmap.data(), size) != Y_OK) {
			// Unlike a picture that is too large, one that fails to flatten is reported as no
			// picture.
			drop->bitmap.clear();
			drop->hasBitmap = false;
		}
		return;
	}
}

// The length of the UTF-8 character that starts with the byte, 1 for a
// byte that starts none.
size_t CharacterLength(uint8 lead)
{
	// The order of the tests matters: 0xF8 and above fail here, pass the next test and end as 1
	// there. Continuation bytes (0x80 to 0xBF) reach the last return.
	if (lead >= 0xF0 && lead < 0xF8)
		return 4;
	if (lead >= 0xE0)
		return lead < 0xF0 ? 3 : 1;
	if (lead >= 0xC0)
		return 2;
	return 1;
}

} // namespace

std::string PlainFileName(const char* suggested, size_t length)
{
	std::string name;
	for (size_t i = 0; i < length && suggested[i] != '\0';) {
		uint8 byte = uint8(suggested[i]);
		size_t size = CharacterLength(byte);
		// A character cut off by the end of the input ends the name.
		if (i + size > length)
			break;
		// A broken sequence is taken byte by byte, so that no "/" or NUL
		// hides in it.
		for (size_t k = 1; k < size; k++) {
			// Setting size to 1 also ends this loop. For 0xE2 followed by "/", just 0xE2 is taken
			// now, and the "/" is replaced in its own turn.
			if ((uint8(suggested[i + k]) & 0xC0) != 0x80)
				size = 1;
		}
		std::string piece;
		if (byte == '/')
			piece = "_";
		else if (byte >= 0x20 && byte != 0x7F)
			piece.assign(suggested + i, size);
		// Tested before appending, so a character goes in whole or not at all: at 254 bytes a
		// two-byte character ends the name there.
		if (name.size() + piece.size() > Y_FILE_NAME_LENGTH - 1)
			break;
		name += piece;
		i += size;
	}
	// Tested last, because dropped control characters can leave ".." behind.
	if (name == "." || name == "..")
		name.clear();
	return name;
}

DropMessage ReadDropMessage(const YMessage& message)
{
	DropMessage drop;
	int32 buttons = 0;
	if (message.FindInt32("buttons", &buttons) == Y_OK)
		drop.buttons = uint32(buttons);
	ReadActions(message, &drop);

	const char* clipName = nullptr;
	if (message.FindString("oz:clip_name", &clipName) == Y_OK)
		drop.clipName = PlainFileName(clipName, strnlen(clipName, 4096));

	entry_ref ref;
	for (int32 i = 0; message.FindRef("refs", i, &ref) == Y_OK; i++)
		drop.refs.push_back(ref);

	ReadText(message, &drop);
	ReadBitmap(message, &drop);

	YPoint click;
	if (message.FindPoint("click_pt", &click) == Y_OK) {
		// Pinned before it is stored, so readers of clickPoint never meet the raw coordinates.
		YPoseView::PinPointToValidRange(click);
		drop.hasClickPoint = true;
		drop.clickPoint = click;
	}
	return drop;
}

YMessenger LocalDragSource(const YMessage& message)
{
	void* sourceWindow = nullptr;
	YMessenger token;
	// LockTarget() comes last in the chain, so each early return leaves with no lock held; once it
	// succeeds, the looper must be unlocked below.
	if (message.IsSourceRemote() || message.FindPointer("src_window", &sourceWindow) != Y_OK ||
	    sourceWindow == nullptr || message.FindMessenger("OrchardViewToken", &token) != Y_OK ||
	    !token.IsTargetLocal() || !token.LockTarget())
		return YMessenger();
	YLooper* looper = nullptr;
	// The view pointer may be used only while its looper is locked, so the cast and the window
	// comparison come before Unlock().
	auto* view = dynamic_cast<YPoseView*>(token.Target(&looper));
	bool local = view != nullptr && view->Window() != nullptr &&
	             static_cast<void*>(view->Window()) == sourceWindow;
	looper->Unlock();
	return local ? token : YMessenger();
}

} // namespace YPrivate
