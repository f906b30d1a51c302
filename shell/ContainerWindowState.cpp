// A folder window's state: its frame and workspaces in the folder's
// attributes (or a message), restored and saved together with its pose
// view's; the default state a folder gets from its parent or the default
// folder template when it is first shown; a node's layout copied into a
// message and back. Folders come from other disks and programs: a frame
// that is damaged counts as none, and one off every screen is brought back
// by the window's screen check.
#include "shell/ContainerWindow.h"

#include "fileops/FSContext.h"
#include "poseview/PoseView.h"
#include "services/AttributeStream.h"
#include "services/Attributes.h"
#include "services/Model.h"
#include "services/Utilities.h"
#include "shell/WindowStateNodeOpener.h"

#include "app/Message.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/FindDirectory.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "support/TypeConstants.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace YPrivate {

namespace {

static_assert(sizeof(YRect) == 16);

// The attributes a folder's default state is made of.
const char* kDefaultStateNames[] = {
    kAttrWindowFrame, kAttrWindowWorkspace, kAttrViewState, kAttrViewStateForeign,
    kAttrColumns,     kAttrColumnsForeign,  nullptr};
// The attributes of a node's layout, copied whole into a message and back.
const char* const kLayoutNames[] = {kAttrWindowFrame, kAttrColumns, kAttrViewState,
                                    kAttrColumnsForeign, kAttrViewStateForeign};
// Layout attributes larger than this are damage.
constexpr off_t kMaxLayoutSize = 9999;

struct StateNames
{
	const char* frame;
	const char* workspaces;
};

StateNames NamesFor(const Model* model)
{
	if (model != nullptr && model->IsRoot())
		return {kAttrDisksFrame, kAttrDisksWorkspace};
	return {kAttrWindowFrame, kAttrWindowWorkspace};
}

// Whether a stored frame can be a window's: finite, not inverted, and
// within the window's size limits.
bool SoundFrame(const YRect& frame)
{
	for (float c : {frame.left, frame.top, frame.right, frame.bottom}) {
		if (!std::isfinite(c))
			return false;
	}
	float width = frame.Width();
	float height = frame.Height();
	return width >= kMinimumWindowSize && width <= kMaximumWindowSize &&
	       height >= kMinimumWindowSize && height <= kMaximumWindowSize;
}

// The default state's frame of a subfolder opens below and right of its
// parent's.
bool OffsetFrameOne(const char*, uint32 type, off_t size, void* data, void* params)
{
	if (!*static_cast<bool*>(params) || type != Y_RECT_TYPE || size != sizeof(YRect) ||
	    data == nullptr)
		return false;
	YRect frame;
	memcpy(&frame, data, sizeof(frame));
	frame.OffsetBy(kWindowStaggerBy, kWindowStaggerBy);
	memcpy(data, &frame, sizeof(frame));
	return true;
}

} // namespace

// ---- Restoring ----

void YContainerWindow::RestoreState()
{
	SetSizeLimits(kMinimumWindowSize, kMaximumWindowSize, kMinimumWindowSize, kMaximumWindowSize);
	UpdateTitle();
	{
		WindowStateNodeOpener opener(this, false);
		RestoreWindowState(opener.StreamNode());
		fPoseView->Init(opener.StreamNode());
	}
	RestoreStateCommon();
	fStateNeedsSaving = false;
	_KnowState();
}

void YContainerWindow::RestoreState(const YMessage& state)
{
	SetSizeLimits(kMinimumWindowSize, kMaximumWindowSize, kMinimumWindowSize, kMaximumWindowSize);
	UpdateTitle();
	RestoreWindowState(state);
	fPoseView->Init(state);
	RestoreStateCommon();
	fStateNeedsSaving = false;
	_KnowState();
}

void YContainerWindow::RestoreStateCommon()
{
	// FIXME: the folder's background image (or the default folder
	// template's) is loaded here with background images.
}

void YContainerWindow::_PlaceAt(const YRect* frame)
{
	if (frame != nullptr && SoundFrame(*frame)) {
		MoveTo(frame->LeftTop());
		ResizeTo(frame->Width(), frame->Height());
		return;
	}
	// No frame of its own: where new windows open, and the next one further
	// on.
	YRect next = NextNewWindowRect();
	MoveTo(next.LeftTop());
	ResizeTo(next.Width(), next.Height());
}

bool YContainerWindow::ReadStoredFrame(AttributeStreamNode* node, bool disks, YRect* frame,
                                       uint32* workspaces)
{
	*workspaces = 0;
	if (node == nullptr)
		return false;
	StateNames names = disks ? StateNames{kAttrDisksFrame, kAttrDisksWorkspace}
	                         : StateNames{kAttrWindowFrame, kAttrWindowWorkspace};
	uint32 stored = 0;
	// A window on no workspace at all would never show.
	if (node->Read(names.workspaces, nullptr, Y_INT32_TYPE, sizeof(stored), &stored) ==
	    off_t(sizeof(stored)))
		*workspaces = stored;
	return node->Read(names.frame, nullptr, Y_RECT_TYPE, sizeof(*frame), frame) ==
	           off_t(sizeof(*frame)) &&
	       SoundFrame(*frame);
}

void YContainerWindow::RestoreWindowState(AttributeStreamNode* node)
{
	if (node == nullptr || IsDesktopWindow())
		return;
	YRect frame;
	uint32 workspaces = 0;
	bool read = ReadStoredFrame(node, TargetModel() != nullptr && TargetModel()->IsRoot(), &frame,
	                            &workspaces);
	_PlaceAt(read ? &frame : nullptr);
	if (workspaces != 0 && (fContainerWindowFlags & kRestoreWorkspace) != 0)
		SetWorkspaces(workspaces);
}

void YContainerWindow::RestoreWindowState(const YMessage& state)
{
	if (IsDesktopWindow())
		return;
	StateNames names = NamesFor(TargetModel());
	YRect frame;
	_PlaceAt(state.FindRect(names.frame, &frame) == Y_OK ? &frame : nullptr);
	int32 workspaces = 0;
	if (state.FindInt32(names.workspaces, &workspaces) == Y_OK && workspaces != 0 &&
	    (fContainerWindowFlags & kRestoreWorkspace) != 0)
		SetWorkspaces(static_cast<uint32>(workspaces));
}

// ---- Saving ----

void YContainerWindow::SaveState(bool hide)
{
	if (IsDesktopWindow() || !fSaveStateIsEnabled)
		return;
	WindowStateNodeOpener opener(this, true);
	if (opener.StreamNode() != nullptr)
		SaveWindowState(opener.StreamNode());
	// Hidden after the frame was taken.
	if (hide && !IsHidden())
		Hide();
	if (opener.StreamNode() != nullptr && fPoseView != nullptr)
		fPoseView->SaveState(opener.StreamNode());
	fStateNeedsSaving = false;
}

void YContainerWindow::SaveState(YMessage& state) const
{
	if (!fSaveStateIsEnabled)
		return;
	SaveWindowState(state);
	if (fPoseView != nullptr)
		fPoseView->SaveState(state);
}

void YContainerWindow::SaveWindowState(AttributeStreamNode* node)
{
	StateNames names = NamesFor(TargetModel());
	YRect frame = Frame();
	node->Write(names.frame, nullptr, Y_RECT_TYPE, sizeof(frame), &frame);
	uint32 workspaces = Workspaces();
	node->Write(names.workspaces, nullptr, Y_INT32_TYPE, sizeof(workspaces), &workspaces);
	_KnowState();
}

void YContainerWindow::SaveWindowState(YMessage& state) const
{
	StateNames names = NamesFor(TargetModel());
	state.AddRect(names.frame, Frame());
	state.AddInt32(names.workspaces, static_cast<int32>(Workspaces()));
}

bool YContainerWindow::StateNeedsSaving() const
{
	if (!fSaveStateIsEnabled)
		return false;
	// A window moved back to where its state has it (as restoring it does,
	// heard of afterwards) has nothing new to save.
	bool windowChanged =
	    fStateNeedsSaving && (Frame() != fKnownFrame || Workspaces() != fKnownWorkspaces);
	return windowChanged || (fPoseView != nullptr && fPoseView->StateNeedsSaving());
}

void YContainerWindow::_KnowState()
{
	fKnownFrame = Frame();
	fKnownWorkspaces = Workspaces();
}

// ---- The default state ----

bool YContainerWindow::NeedsDefaultStateSetup()
{
	Model* model = TargetModel();
	if (model == nullptr || model->IsRoot())
		return false;
	WindowStateNodeOpener opener(this, false);
	YNode* node = opener.Node();
	attr_info info;
	return node != nullptr && node->GetAttrInfo(kAttrWindowFrame, &info) != Y_OK;
}

void YContainerWindow::SetUpDefaultState()
{
	WindowStateNodeOpener opener(this, true);
	if (opener.StreamNode() == nullptr)
		return;
	Model* model = TargetModel();

	// The parent's state, when it has one and is not its volume's Desktop;
	// else the template's.
	std::unique_ptr<YNode> source;
	bool stagger = false;
	if (!model->IsRoot()) {
		YEntry entry(model->EntryRef());
		YEntry parent;
		attr_info info;
		if (entry.GetParent(&parent) == Y_OK && !fs::FSContext::IsDesktopDir(parent)) {
			auto* folder = new YDirectory(&parent);
			source.reset(folder);
			if (folder->InitCheck() == Y_OK && folder->GetAttrInfo(kAttrWindowFrame, &info) == Y_OK)
				stagger = true;
			else
				source.reset();
		}
	}
	if (source == nullptr) {
		auto* folder = new YDirectory;
		source.reset(folder);
		if (!DefaultStateSourceNode(kDefaultFolderTemplate, folder, true, true))
			return;
	}

	AttributeStreamFileNode from(source.get());
	NamesToAcceptAttrFilter filter(kDefaultStateNames);
	AttributeStreamMemoryNode memory;
	SelectiveAttributeTransformer frameOffsetter(kAttrWindowFrame, OffsetFrameOne, &stagger);
	SelectiveAttributeTransformer originCleaner(kAttrViewState, YPoseView::ClearViewOriginOne,
	                                            nullptr);
	*opener.StreamNode() << originCleaner << frameOffsetter << memory << filter << from;
}

bool YContainerWindow::DefaultStateSourceNode(const char* name, YNode* node, bool createNew,
                                              bool createFolder)
{
	YPath settings;
	if (name == nullptr || node == nullptr ||
	    find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, true) != Y_OK)
		return false;
	std::string folder = std::string(settings.Path()) + "/Orchard";
	mkdir(folder.c_str(), 0777);
	std::string path = folder + "/" + name;

	YEntry entry(path.c_str());
	if (!entry.Exists()) {
		if (!createNew)
			return false;
		std::string relative = name;
		if (relative.empty() || relative.back() == '/')
			return false;
		// The folders on the way, then the leaf in its own folder.
		std::string walked = folder;
		size_t start = 0;
		for (size_t slash; (slash = relative.find('/', start)) != std::string::npos;
		     start = slash + 1) {
			walked.push_back('/');
			walked.append(relative, start, slash - start);
			if (mkdir(walked.c_str(), 0777) != 0 && errno != EEXIST)
				return false;
		}
		if (createFolder) {
			if (mkdir(path.c_str(), 0777) != 0)
				return false;
		} else {
			YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_FAIL_IF_EXISTS);
			if (file.InitCheck() != Y_OK)
				return false;
		}
	}
	return node->SetTo(path.c_str()) == Y_OK;
}

// ---- A node's layout in a message ----

status_t YContainerWindow::GetLayoutState(YNode* node, YMessage* message)
{
	status_t status = node != nullptr ? node->InitCheck() : Y_BAD_VALUE;
	if (status != Y_OK || message == nullptr)
		return status != Y_OK ? status : Y_BAD_VALUE;
	node->RewindAttrs();
	char name[Y_ATTR_NAME_LENGTH];
	while (node->GetNextAttrName(name) == Y_OK) {
		bool wanted = false;
		for (const char* layout : kLayoutNames)
			wanted = wanted || strcmp(name, layout) == 0;
		attr_info info;
		if (!wanted || node->GetAttrInfo(name, &info) != Y_OK || info.size <= 0 ||
		    info.size > kMaxLayoutSize)
			continue;
		std::vector<char> data(static_cast<size_t>(info.size));
		if (node->ReadAttr(name, info.type, 0, data.data(), data.size()) == info.size)
			message->AddData(name, info.type, data.data(), static_cast<ssize_t>(data.size()));
	}
	return Y_OK;
}

status_t YContainerWindow::SetLayoutState(YNode* node, const YMessage* message)
{
	status_t status = node != nullptr ? node->InitCheck() : Y_BAD_VALUE;
	if (status != Y_OK || message == nullptr)
		return status != Y_OK ? status : Y_BAD_VALUE;
	char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 index = 0; message->GetInfo(Y_ANY_TYPE, index, &name, &type, &count) == Y_OK;
	     index++) {
		const void* data = nullptr;
		ssize_t size = 0;
		status = message->FindData(name, type, &data, &size);
		if (status != Y_OK)
			return status;
		// A short write loses the layout: the caller hears of it.
		ssize_t written = node->WriteAttr(name, type, 0, data, static_cast<size_t>(size));
		if (written != size)
			return written < 0 ? static_cast<status_t>(written) : Y_IO_ERROR;
	}
	return Y_OK;
}

} // namespace YPrivate
