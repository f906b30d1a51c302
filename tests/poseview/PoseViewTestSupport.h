// What the pose view's tests share: a real window that hosts a pose view as
// a folder window does, a pose view that keeps the codes of the messages it
// receives, files of the temporary home, and the reading and answering of
// the alerts a view shows. Used with platform_test_main (the display on the
// main thread) and the shared temporary home.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "poseview/Pose.h"
#include "poseview/PoseView.h"
#include "poseview/PoseViewHost.h"
#include "poseview/ViewState.h"

#include "services/Model.h"
#include "services/ShellHooks.h"
#include "services/Utilities.h"

#include "app/Application.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/Alert.h"
#include "interface/InputMessages.h"
#include "interface/WindowTestSupport.h"
#include "storage/Entry.h"
#include "storage/Node.h"

namespace poseview_test {

// A folder window as the pose view sees it, 600 x 400 at (100, 100).
class HostWindow : public YWindow, public YPrivate::PoseViewHost
{
public:
	HostWindow()
	    : YWindow(YRect(100, 100, 699, 499), "folder", Y_DOCUMENT_WINDOW, Y_WILL_ACCEPT_FIRST_CLICK)
	{
	}

	void UpdateTitle() override { fTitleUpdates++; }

	// How often the view asked for the title to be shown again.
	std::atomic<int32> fTitleUpdates{0};
};

// A pose view that notes the code of every message it receives, then
// handles it, and counts its draws and its redraws for MIME types.
class RecordingPoseView : public YPrivate::YPoseView
{
public:
	using YPoseView::YPoseView;

	void Draw(YRect update) override
	{
		fDraws++;
		YPoseView::Draw(update);
	}

	void MetaMimeChanged(const char* type, const char* signature) override
	{
		fMimeRedraws++;
		YPoseView::MetaMimeChanged(type, signature);
	}

	std::atomic<int32> fDraws{0};
	std::atomic<int32> fMimeRedraws{0};

	void MessageReceived(YMessage* message) override
	{
		{
			std::lock_guard<std::mutex> hold(fLock);
			fReceived.push_back(message->what);
		}
		YPoseView::MessageReceived(message);
	}

	int32 Count(uint32 what)
	{
		std::lock_guard<std::mutex> hold(fLock);
		return int32(std::count(fReceived.begin(), fReceived.end(), what));
	}

private:
	std::mutex fLock;
	std::vector<uint32> fReceived;
};

// A column of a pose view: title, attribute, type, width, editable.
struct ColumnSpec
{
	const char* title;
	const char* attrName;
	uint32 attrType;
	float width;
	bool editable;
	int32 alignment = 0;
};

inline YMessage ColumnsMessage(const std::vector<ColumnSpec>& columns)
{
	YMessage message;
	float offset = 40;
	for (const ColumnSpec& wanted : columns) {
		YPrivate::YColumn column(wanted.title, offset, wanted.width, wanted.alignment,
		                         wanted.attrName, wanted.attrType,
		                         strncmp(wanted.attrName, "_stat/", 6) == 0, wanted.editable);
		column.ArchiveToMessage(message);
		offset += wanted.width + 15;
	}
	return message;
}

// The Model of a path, or null.
inline YPrivate::Model* ModelOf(const std::string& path, bool traverse = false)
{
	YEntry entry(path.c_str(), traverse);
	entry_ref ref;
	if (entry.GetRef(&ref) != Y_OK)
		return nullptr;
	auto* model = new YPrivate::Model(&ref);
	if (model->InitCheck() != Y_OK) {
		delete model;
		return nullptr;
	}
	return model;
}

inline void WriteFile(const std::string& path, const std::string& contents)
{
	std::ofstream(path, std::ios::binary) << contents;
}

inline std::string ReadFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Whether the view has read its folder to the end and taken every chunk:
// no reading runs, and the window has handled what was posted before.
inline bool WaitUntilRead(YWindow* window, YPrivate::YPoseView* view)
{
	bool read = layer_test::WaitFor([&] {
		if (!window->Lock())
			return false;
		bool reading = view->IsReading();
		window->Unlock();
		return !reading;
	});
	// The last chunk was posted before the reading ended.
	return read && layer_test::Settle(window);
}

// A shown, active folder window with a pose view over the folder, in the
// mode, with the columns (none: the default ones), the folder read. The
// test closes the window with layer_test::Close.
struct ShownView
{
	HostWindow* window = nullptr;
	RecordingPoseView* view = nullptr;
};

// View: a RecordingPoseView (or one made like it); Window: a HostWindow
// (or one made like it); state: the view state the view restores (its mode
// is the view's), none for the default one. The view takes the Model of the
// folder.
template <class View = RecordingPoseView, class Window = HostWindow>
inline ShownView ShowPoseView(YPrivate::Model* folder, uint32 mode,
                              const std::vector<ColumnSpec>& columns = {},
                              const YPrivate::YViewState* state = nullptr)
{
	ShownView shown;
	shown.window = new Window;
	shown.window->Show();
	EXPECT_TRUE(layer_test::Settle(shown.window));
	YMessage activated(Y_WINDOW_ACTIVATED);
	activated.AddBool("active", true);
	shown.window->PostMessage(&activated);
	EXPECT_TRUE(layer_test::Settle(shown.window));

	shown.window->Lock();
	shown.view = new View(folder, shown.window->Bounds(), mode);
	shown.window->AddChild(shown.view);
	YMessage restored = ColumnsMessage(columns);
	if (state != nullptr)
		state->ArchiveToMessage(restored);
	shown.view->Init(restored);
	shown.view->MakeFocus();
	shown.window->Unlock();
	EXPECT_TRUE(WaitUntilRead(shown.window, shown.view));
	return shown;
}

template <class View = RecordingPoseView, class Window = HostWindow>
inline ShownView ShowPoseView(const std::string& folder, uint32 mode,
                              const std::vector<ColumnSpec>& columns = {},
                              const YPrivate::YViewState* state = nullptr)
{
	return ShowPoseView<View, Window>(ModelOf(folder), mode, columns, state);
}

// Mouse input at points of a view, each converted before anything is
// posted: the window thread, busy with the first press, holds the window's
// lock while it tracks the mouse, and the input that ends its tracking must
// not wait for that lock.
struct MouseStep
{
	uint32 what;
	YPoint where;
	uint32 buttons;
};

inline void PostMouseSteps(YView* view, const std::vector<MouseStep>& steps)
{
	std::vector<std::pair<YPoint, YPoint>> points;
	for (const MouseStep& step : steps) {
		YPoint inWindow, onScreen;
		layer_test::WhereOf(view, step.where, &inWindow, &onScreen);
		points.emplace_back(inWindow, onScreen);
	}
	for (size_t i = 0; i < steps.size(); i++)
		layer_test::PostMouse(view->Window(), steps[i].what, points[i].first, points[i].second,
		                      steps[i].buttons);
}

inline void ClickAt(YView* view, YPoint where)
{
	PostMouseSteps(view, {{Y_MOUSE_DOWN, where, Y_PRIMARY_MOUSE_BUTTON}, {Y_MOUSE_UP, where, 0}});
}

// The selected names of the view in selection order, each checked against
// its flag, and no pose highlighted outside the selection.
inline std::vector<std::string> SelectedNames(const ShownView& shown)
{
	std::vector<std::string> names;
	EXPECT_TRUE(shown.window->Lock());
	YPrivate::PoseList* selection = shown.view->SelectionList();
	for (int32 i = 0; i < selection->CountItems(); i++) {
		YPrivate::YPose* pose = selection->ItemAt(i);
		EXPECT_TRUE(pose->IsSelected()) << pose->TargetModel()->Name();
		names.push_back(pose->TargetModel()->Name());
	}
	YPrivate::PoseList* poses = shown.view->CurrentPoseList();
	for (int32 i = 0; i < poses->CountItems(); i++) {
		if (poses->ItemAt(i)->IsSelected()) {
			EXPECT_GE(selection->IndexOf(poses->ItemAt(i)), 0)
			    << "highlighted, not selected: " << poses->ItemAt(i)->TargetModel()->Name();
		}
	}
	shown.window->Unlock();
	return names;
}

// A message posted after the others of a case, to know when they have all
// come.
constexpr uint32 kMarker = 'tMRK';

// Keeps every message it is sent until the marker that ends a case.
class Catcher
{
public:
	void Keep(const YMessage& message)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fMessages.push_back(message);
	}

	// What came before the marker, once the marker came.
	std::vector<YMessage> TakeUntilMarker()
	{
		std::vector<YMessage> taken;
		EXPECT_TRUE(layer_test::WaitFor([&] {
			std::lock_guard<std::mutex> hold(fLock);
			for (const YMessage& message : fMessages) {
				if (message.what == kMarker)
					return true;
			}
			return false;
		}));
		std::lock_guard<std::mutex> hold(fLock);
		for (const YMessage& message : fMessages) {
			if (message.what != kMarker)
				taken.push_back(message);
		}
		fMessages.clear();
		return taken;
	}

private:
	std::mutex fLock;
	std::vector<YMessage> fMessages;
};

// A handler on a looper of its own (a view's selection handler, say),
// keeping what it is sent.
class HandlerLooper : public YLooper
{
public:
	explicit HandlerLooper(Catcher* catcher) : YLooper("catching handler"), fCatcher(catcher) {}
	void MessageReceived(YMessage* message) override { fCatcher->Keep(*message); }

private:
	Catcher* fCatcher;
};

// The running program as the view reaches it: an application object of the
// shell's signature, its loop on a thread of its own, keeping what it is
// sent. It deletes itself when it quits.
class ShellStandIn : public YApplication
{
public:
	ShellStandIn() : YApplication(YPrivate::kOrchardSignature) {}

	void RefsReceived(YMessage* message) override { fCatcher.Keep(*message); }
	void MessageReceived(YMessage* message) override
	{
		if (message->what == YPrivate::kGetInfo || message->what == YPrivate::kMakeActivePrinter ||
		    message->what == YPrivate::kEditQuery || message->what == YPrivate::kUnmountVolume ||
		    message->what == kMarker)
			fCatcher.Keep(*message);
		else
			YApplication::MessageReceived(message);
	}

	// What came before a marker sent now.
	std::vector<YMessage> Received()
	{
		PostMessage(kMarker);
		return fCatcher.TakeUntilMarker();
	}

	static ShellStandIn* Start()
	{
		ShellStandIn* shell = new ShellStandIn;
		EXPECT_EQ(shell->InitCheck(), Y_OK);
		EXPECT_GE(shell->YLooper::Run(), 0);
		return shell;
	}

	static void Stop(ShellStandIn* shell)
	{
		ASSERT_TRUE(shell->Lock());
		shell->Quit();
		EXPECT_TRUE(layer_test::WaitFor([] { return oz_app == nullptr; }));
	}

private:
	Catcher fCatcher;
};

// The text of a shown alert.
inline std::string AlertText(const YMessenger& alert)
{
	YLooper* looper = nullptr;
	if (!alert.LockTarget())
		return std::string();
	alert.Target(&looper);
	std::string text = static_cast<YAlert*>(looper)->Text();
	looper->Unlock();
	return text;
}

// A key pressed and released in a window known by its messenger.
inline void PressKey(const YMessenger& window, const char* bytes, uint32 modifiers = 0)
{
	set_modifiers_state(modifiers);
	for (uint32 what : {Y_KEY_DOWN, Y_KEY_UP}) {
		YMessage* message =
		    make_key_message(what, bytes, modifiers, tolower(uint8(bytes[0])), 0, false, 0);
		window.SendMessage(message, static_cast<YHandler*>(nullptr), layer_test::kWaitTimeout);
		delete message;
	}
	set_modifiers_state(0);
}

// Waits for an alert, keeps its text and answers it with the key; "" when
// none came.
inline std::string AnswerAlert(const char* key)
{
	YMessenger alert = layer_test::WaitForWindow<YAlert>();
	if (!alert.IsValid())
		return std::string();
	std::string text = AlertText(alert);
	PressKey(alert, key);
	layer_test::WaitFor([&] { return !alert.IsValid(); });
	return text;
}

} // namespace poseview_test
