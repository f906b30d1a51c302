// Shelves: replicants made from dropped archives and from the shelf's file,
// their handles, placeholders for those that cannot be made, and the file.
#include "interface/Shelf.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/AppDefs.h"
#include "app/MessageFilter.h"
#include "interface/Dragger.h"
#include "interface/ReplicantArchive.h"
#include "interface/View.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Path.h"
#include "support/String.h"

using interface_private::kRemoveReplicantMessage;

namespace {

// The file's message: messages "replicant", the archives.
const uint32 kShelfFileCode = 'SHLF';
// A shelf file larger than this is not a shelf's.
const off_t kMaxShelfFileSize = 16 * 1024 * 1024;
// The size of a placeholder whose archive gives none (or an absurd one).
const float kZombieSize = 32;
// Both width and height of the archived frame must be below this, or _ShowZombie uses kZombieSize.
const float kMaxZombieSize = 1024;

// Where a replicant whose archive cannot be made stands: a marked box that
// can be dragged away or removed like any replicant.
class ZombieView : public YView
{
public:
	ZombieView(YRect frame, const char* className)
	    : YView(frame, "zombie", Y_FOLLOW_NONE, Y_WILL_DRAW),
	      fClass(className != nullptr ? className : "")
	{
		SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
	}

	void Draw(YRect) override
	{
		YRect bounds = Bounds();
		SetHighColor(tint_color(ViewColor(), Y_DARKEN_4_TINT));
		SetLowColor(ViewColor());
		// The pattern mixes the high and the low colour, so both are set before it.
		StrokeRect(bounds, Y_MIXED_COLORS);
		font_height height;
		GetFontHeight(&height);
		const char* mark = "?";
		DrawString(mark, YPoint(std::floor((bounds.Width() - StringWidth(mark)) / 2),
		                        std::floor(bounds.Height() / 2 + height.ascent / 2)));
		YString name(fClass.c_str());
		// The name starts 2 pixels in, and the 4 leaves as much at the other end.
		TruncateString(&name, Y_TRUNCATE_MIDDLE, bounds.Width() - 4);
		DrawString(name.String(), YPoint(2, bounds.bottom - std::ceil(height.descent) - 1));
	}

private:
	std::string fClass;
};

// Searches the view itself and then its children, depth first, and gives the first dragger or
// null. _Add uses it so that a view which brings its own handle does not get a second one.
YDragger* FindDragger(YView* view)
{
	if (YDragger* dragger = dynamic_cast<YDragger*>(view))
		return dragger;
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (YDragger* dragger = FindDragger(view->ChildAt(i)))
			return dragger;
	}
	return nullptr;
}

} // namespace

// Sees what reaches the container: dropped archives and the draggers' requests
// to remove their replicants.
class YShelf::ShelfFilter : public YMessageFilter
{
public:
	explicit ShelfFilter(YShelf* shelf)
	    : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE), fShelf(shelf)
	{
	}

	filter_result Filter(YMessage* message, YHandler**) override
	{
		if (message->what == Y_ARCHIVED_OBJECT && message->WasDropped()) {
			// With dragging off, the drop goes on to the container like an ordinary message.
			if (!fShelf->fAllowsDragging)
				return Y_DISPATCH_MESSAGE;
			YPoint offset;
			YPoint drop = message->DropPoint<YPoint>(&offset);
			// The offset is where the dragged thing was held, so taking it away gives the left top
			// corner: a drop at 50, 40 in the container with an offset of 5, 5 gives 45, 35.
			YPoint where = fShelf->fContainer->ConvertFromScreen(drop) - offset;
			// One of its own replicants, dragged on the shelf, moves. Only a
			// message of this process may name one.
			void* pointer = nullptr;
			if (!message->IsSourceRemote() &&
			    message->FindPointer("oz:shelf_replicant", &pointer) == Y_OK) {
				// The pointer is just compared with the views held here, not followed. One that is
				// not found, such as a replicant of another shelf, goes on to be added as a new
				// one.
				int32 index = fShelf->_IndexOf(static_cast<YView*>(pointer));
				if (index >= 0) {
					fShelf->_Moved(index, where);
					return Y_SKIP_MESSAGE;
				}
			}
			YMessage archive(*message);
			// The pointer means nothing once stored, so it is kept out of the archive that the
			// shelf holds and may write to its file.
			archive.RemoveName("oz:shelf_replicant");
			fShelf->AddReplicant(&archive, where);
			return Y_SKIP_MESSAGE;
		}
		if (message->what == kRemoveReplicantMessage) {
			void* pointer = nullptr;
			// A request from another process is swallowed without effect. A pointer the shelf does
			// not know gives index -1, which DeleteReplicant refuses.
			if (!message->IsSourceRemote() && message->FindPointer("replicant", &pointer) == Y_OK)
				fShelf->DeleteReplicant(static_cast<YView*>(pointer));
			return Y_SKIP_MESSAGE;
		}
		return Y_DISPATCH_MESSAGE;
	}

private:
	YShelf* fShelf;
};

// ---- Construction ----------------------------------------------------------------------

YShelf::YShelf(YView* container, bool allowDragging, const char* shelfType)
{
	_Init(container, allowDragging, shelfType);
}

YShelf::YShelf(const entry_ref* file, YView* container, bool allowDragging, const char* shelfType)
{
	// Must come before _Load, whose replicants are put into fContainer.
	_Init(container, allowDragging, shelfType);
	YPath path;
	// If the path cannot be resolved, fPath stays empty: _Load then does nothing and Save returns
	// Y_NO_INIT.
	if (file != nullptr && path.SetTo(file) == Y_OK)
		fPath = path.Path();
	_Load();
}

void YShelf::_Init(YView* container, bool allowDragging, const char* shelfType)
{
	fContainer = container;
	fType = shelfType != nullptr ? shelfType : "";
	fAllowsDragging = allowDragging;
	fDisplaysZombies = false;
	fFilter = new ShelfFilter(this);
	fContainer->AddFilter(fFilter);
}

// The container must still exist here. Saving comes first, because Save archives the live views.
// The shelf deletes its filter and the replicants' views, but not the container.
YShelf::~YShelf()
{
	Save();
	fContainer->RemoveFilter(fFilter);
	delete fFilter;
	for (const auto& replicant : fReplicants) {
		// The widget goes before the view, which is its target.
		for (YView* view : {static_cast<YView*>(replicant->widget), replicant->view}) {
			if (view != nullptr) {
				view->RemoveSelf();
				delete view;
			}
		}
	}
}

// ---- Replicants --------------------------------------------------------------------------

status_t YShelf::AddReplicant(const YMessage* archive, YPoint where)
{
	if (archive == nullptr)
		return Y_BAD_VALUE;
	status_t status = _Add(*archive, where);
	// Saved even after a failure, since the archive is kept as a zombie. The status returned is
	// that of adding, not of saving.
	Save();
	return status;
}

// Turns an archive into a view in the container. If any step up to the view fails, the archive is
// kept as a zombie and the error returned, so the replicant is not lost from the file. It does not
// save, so _Load can call it for one archive after another without rewriting the file it has just
// read.
status_t YShelf::_Add(const YMessage& archive, YPoint where)
{
	auto replicant = std::make_unique<Replicant>();
	replicant->archive = archive;
	replicant->where = where;

	status_t status = Y_OK;
	const char* type = nullptr;
	// The types are compared just when both the shelf and the archive have one; an archive without
	// a type is accepted on any shelf.
	if (!fType.empty() && archive.FindString("shelf_type", &type) == Y_OK && fType != type)
		status = Y_NOT_ALLOWED;
	YMessage prepared;
	if (status == Y_OK)
		status = interface_private::PrepareReplicantArchive(archive, &prepared);
	YView* view = nullptr;
	if (status == Y_OK) {
		YArchivable* object = instantiate_object(&prepared);
		view = dynamic_cast<YView*>(object);
		// What was made may be no view at all; it is deleted and counts as a failure.
		if (view == nullptr) {
			delete object;
			status = Y_BAD_VALUE;
		}
	}
	if (view == nullptr) {
		replicant->zombie = true;
		if (fDisplaysZombies)
			_ShowZombie(*replicant);
		fReplicants.push_back(std::move(replicant));
		return status;
	}

	// Read before the view is moved, because the widget's place was archived relative to this one.
	// A view from 10, 10 put at 50, 30 shifts its widget by 40, 20, so a widget at 70, 10 goes to
	// 110, 30.
	YPoint archivedAt = view->Frame().LeftTop();
	view->MoveTo(where);
	fContainer->AddChild(view);
	replicant->view = view;
	YMessage widgetArchive;
	// A dragger archived beside its view, not inside it, becomes a child of the container. If it
	// cannot be made, the view is still added and gets a handle below.
	if (prepared.FindMessage("__widget", &widgetArchive) == Y_OK) {
		YArchivable* object = instantiate_object(&widgetArchive);
		replicant->widget = dynamic_cast<YDragger*>(object);
		if (replicant->widget == nullptr) {
			delete object;
		} else {
			replicant->widget->fTarget = view;
			replicant->widget->MoveBy(where.x - archivedAt.x, where.y - archivedAt.y);
			fContainer->AddChild(replicant->widget);
		}
	}
	// Every replicant has a handle, to drag it on or remove it.
	YDragger* dragger = replicant->widget != nullptr ? replicant->widget : FindDragger(view);
	if (dragger == nullptr) {
		YRect bounds = view->Bounds();
		// Eight pixels square, in the bottom right corner of the view.
		dragger =
		    new YDragger(YRect(bounds.right - 7, bounds.bottom - 7, bounds.right, bounds.bottom),
		                 view, Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
		view->AddChild(dragger);
	}
	dragger->fShelf = this;
	fReplicants.push_back(std::move(replicant));
	return Y_OK;
}

void YShelf::_ShowZombie(Replicant& replicant)
{
	YRect frame(0, 0, kZombieSize - 1, kZombieSize - 1);
	YRect archived;
	// An archived frame is used for its size alone; the place comes from replicant.where.
	if (replicant.archive.FindRect("_frame", &archived) == Y_OK && archived.IsValid() &&
	    archived.Width() < kMaxZombieSize && archived.Height() < kMaxZombieSize)
		frame = archived.OffsetToCopy(0, 0);
	const char* className = nullptr;
	replicant.archive.FindString("class", &className);
	ZombieView* zombie = new ZombieView(frame.OffsetToCopy(replicant.where), className);
	// frame starts at 0, 0, so these are coordinates inside the zombie, as its child needs them.
	YDragger* dragger =
	    new YDragger(YRect(frame.right - 7, frame.bottom - 7, frame.right, frame.bottom), zombie,
	                 Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
	dragger->fShelf = this;
	zombie->AddChild(dragger);
	fContainer->AddChild(zombie);
	replicant.view = zombie;
}

// Makes or deletes the placeholders' views alone. The zombies stay in fReplicants either way, so
// their archives are still saved.
void YShelf::SetDisplaysZombies(bool on)
{
	if (on == fDisplaysZombies)
		return;
	fDisplaysZombies = on;
	for (const auto& replicant : fReplicants) {
		if (!replicant->zombie)
			continue;
		if (on) {
			_ShowZombie(*replicant);
		} else if (replicant->view != nullptr) {
			replicant->view->RemoveSelf();
			delete replicant->view;
			// Cleared so that DeleteReplicant or the destructor does not delete the view again.
			replicant->view = nullptr;
		}
	}
}

bool YShelf::DisplaysZombies() const
{
	return fDisplaysZombies;
}

void YShelf::SetAllowsDragging(bool on)
{
	fAllowsDragging = on;
}

bool YShelf::AllowsDragging() const
{
	return fAllowsDragging;
}

int32 YShelf::CountReplicants() const
{
	return int32(fReplicants.size());
}

// Gives null for a zombie that is not displayed as well as for an index out of range.
YView* YShelf::ReplicantAt(int32 index) const
{
	return index >= 0 && index < CountReplicants() ? fReplicants[index]->view : nullptr;
}

// Finds a replicant by its view or by its widget. Null must not match, since hidden zombies have
// no view and many replicants may have no widget.
int32 YShelf::_IndexOf(const YView* view) const
{
	for (size_t i = 0; i < fReplicants.size(); i++) {
		if (view != nullptr && (fReplicants[i]->view == view || fReplicants[i]->widget == view))
			return int32(i);
	}
	return -1;
}

status_t YShelf::DeleteReplicant(YView* replicant)
{
	return DeleteReplicant(_IndexOf(replicant));
}

status_t YShelf::DeleteReplicant(int32 index)
{
	if (index < 0 || index >= CountReplicants())
		return Y_BAD_INDEX;
	// Taken out of the list before its views are deleted, so that the list does not hold dead
	// pointers while they go.
	std::unique_ptr<Replicant> replicant = std::move(fReplicants[index]);
	fReplicants.erase(fReplicants.begin() + index);
	for (YView* view : {static_cast<YView*>(replicant->widget), replicant->view}) {
		if (view != nullptr) {
			view->RemoveSelf();
			delete view;
		}
	}
	Save();
	return Y_OK;
}

// The index must be valid. The view goes straight to the new place, while the widget has a place
// of its own and is moved by the same distance.
void YShelf::_Moved(int32 index, YPoint where)
{
	Replicant& replicant = *fReplicants[index];
	YPoint delta = where - replicant.where;
	replicant.where = where;
	if (replicant.view != nullptr)
		replicant.view->MoveTo(where);
	if (replicant.widget != nullptr)
		replicant.widget->MoveBy(delta.x, delta.y);
	Save();
}

// ---- The file ------------------------------------------------------------------------------

void YShelf::_Load()
{
	if (fPath.empty())
		return;
	YFile file(fPath.c_str(), Y_READ_ONLY);
	off_t size = 0;
	// An empty file or one above the limit is ignored before any memory is taken for it.
	if (file.InitCheck() != Y_OK || file.GetSize(&size) != Y_OK || size <= 0 ||
	    size > kMaxShelfFileSize)
		return;
	std::vector<char> data(size);
	if (file.Read(data.data(), data.size()) != ssize_t(size))
		return;
	// A damaged file gives no replicants, never a crash.
	YMessage contents;
	if (contents.Unflatten(data.data(), ssize_t(size)) != Y_OK || contents.what != kShelfFileCode)
		return;
	YMessage archive;
	for (int32 i = 0; contents.FindMessage("replicant", i, &archive) == Y_OK; i++) {
		// Starts out invalid, so an archive without a frame is put at 0, 0.
		YRect frame(0, 0, -1, -1);
		archive.FindRect("_frame", &frame);
		YPoint where = frame.IsValid() ? frame.LeftTop() : YPoint(0, 0);
		_Add(archive, where);
	}
}

// Rebuilds the whole file from the list. Zombies, and views that fail to archive themselves, are
// written as their original archives, so they can be tried again at the next load.
status_t YShelf::Save()
{
	if (fPath.empty())
		return Y_NO_INIT;
	YMessage contents(kShelfFileCode);
	for (const auto& replicant : fReplicants) {
		if (replicant->zombie || replicant->view == nullptr) {
			contents.AddMessage("replicant", &replicant->archive);
			continue;
		}
		// What the replicant is now, with what the original archive said of
		// where its class lives and which shelves it goes on.
		YMessage archive(Y_ARCHIVED_OBJECT);
		if (replicant->view->Archive(&archive, true) != Y_OK) {
			contents.AddMessage("replicant", &replicant->archive);
			continue;
		}
		if (replicant->widget != nullptr) {
			YMessage widget(Y_ARCHIVED_OBJECT);
			if (replicant->widget->Archive(&widget, false) == Y_OK)
				archive.AddMessage("__widget", &widget);
		}
		for (const char* field : {"add_on", "shelf_type"}) {
			const char* value = nullptr;
			// A field the view archived itself wins over the one from the original archive.
			if (!archive.HasData(field, Y_STRING_TYPE) &&
			    replicant->archive.FindString(field, &value) == Y_OK)
				archive.AddString(field, value);
		}
		contents.AddMessage("replicant", &archive);
	}
	return _Write(contents);
}

status_t YShelf::_Write(const YMessage& contents)
{
	ssize_t size = contents.FlattenedSize();
	// A negative size is an error code and is passed on as the status.
	if (size < 0)
		return status_t(size);
	std::vector<char> data(size);
	status_t status = contents.Flatten(data.data(), size);
	if (status != Y_OK)
		return status;
	// Written beside the old file and put in its place, so that a failure
	// leaves the old one whole.
	std::string temporary = fPath + ".saving";
	{
		// The file lives in this block so that it is closed before the rename below.
		YFile file(temporary.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
		if ((status = file.InitCheck()) != Y_OK)
			return status;
		ssize_t written = file.Write(data.data(), data.size());
		// A write that stops short is a failure too, though it gives no error code of its own.
		if (written != size)
			status = written < 0 ? status_t(written) : Y_ERROR;
	}
	YEntry entry(temporary.c_str());
	if (status == Y_OK)
		status = entry.Rename(YPath(fPath.c_str()).Leaf(), true);
	if (status != Y_OK)
		entry.Remove();
	return status;
}
