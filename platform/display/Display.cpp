// The display's lifecycle and its queue of work for the display thread.
#include "display/Display.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include "kernel/OS.h"

namespace display {
namespace {

const QEvent::Type kRunTasksEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Lives on the display thread and runs the queued tasks when woken.
class Dispatcher : public QObject
{
public:
	bool event(QEvent* event) override;
};

struct DisplayState
{
	std::mutex lock;
	std::vector<std::function<void()>> pending;
	bool wakePosted = false;
	std::atomic<bool> running{false};
	std::atomic<bool> quitRequested{false};
	std::atomic<QGuiApplication*> app{nullptr};
	std::condition_variable started;
	bool waitedInVain = false;
	Dispatcher* dispatcher = nullptr;
	std::atomic<pid_t> thread{0};
	IntRect screen{0, 0, 1023, 767};
	int32 depth = 32;
	bigtime_t clickInterval = 500000;
	void (*screenHook)(const IntRect&) = nullptr;
};

// Never destroyed: windows and threads may still reach it while the process
// exits.
DisplayState& State()
{
	static DisplayState* state = new DisplayState;
	return *state;
}

pid_t CurrentThreadId()
{
	return static_cast<pid_t>(syscall(SYS_gettid));
}

void RunPendingTasks()
{
	DisplayState& state = State();
	std::vector<std::function<void()>> tasks;
	{
		std::lock_guard<std::mutex> hold(state.lock);
		tasks.swap(state.pending);
		state.wakePosted = false;
	}
	for (auto& task : tasks)
		task();
}

// Asks the loop to run the queue; the caller holds the state's lock.
void WakeLocked(DisplayState& state)
{
	if (state.wakePosted || !state.running || state.dispatcher == nullptr)
		return;
	state.wakePosted = true;
	QCoreApplication::postEvent(state.dispatcher, new QEvent(kRunTasksEvent));
}

IntRect ToIntRect(const QRect& rect)
{
	return IntRect{rect.left(), rect.top(), rect.right(), rect.bottom()};
}

void ScreenGeometryChanged(QScreen* screen)
{
	DisplayState& state = State();
	IntRect frame = ToIntRect(screen->geometry());
	void (*hook)(const IntRect&);
	{
		std::lock_guard<std::mutex> hold(state.lock);
		state.screen = frame;
		state.depth = screen->depth();
		hook = state.screenHook;
	}
	if (hook != nullptr)
		hook(frame);
}

void WatchScreen(QScreen* screen)
{
	if (screen == nullptr)
		return;
	QObject::connect(screen, &QScreen::geometryChanged,
	                 [screen](const QRect&) { ScreenGeometryChanged(screen); });
	ScreenGeometryChanged(screen);
}

} // namespace

bool Dispatcher::event(QEvent* event)
{
	if (event->type() != kRunTasksEvent)
		return QObject::event(event);
	RunPendingTasks();
	return true;
}

bool Start()
{
	DisplayState& state = State();
	if (state.app.load() != nullptr)
		return true;
	if (CurrentThreadId() != getpid())
		return false;

	if (getenv("QT_QPA_PLATFORM") == nullptr && getenv("DISPLAY") == nullptr &&
	    getenv("WAYLAND_DISPLAY") == nullptr)
		setenv("QT_QPA_PLATFORM", "offscreen", 0);

	// Qt keeps argc and argv for the application's life.
	static int argc = 1;
	static char name[] = "opal";
	static char* argv[] = {name, nullptr};
	QGuiApplication* app = new QGuiApplication(argc, argv);
	QGuiApplication::setQuitOnLastWindowClosed(false);

	{
		std::lock_guard<std::mutex> hold(state.lock);
		state.dispatcher = new Dispatcher;
		state.clickInterval = bigtime_t(app->styleHints()->mouseDoubleClickInterval()) * 1000;
	}
	state.thread = CurrentThreadId();
	{
		std::lock_guard<std::mutex> hold(state.lock);
		state.app = app;
	}
	state.started.notify_all();

	WatchScreen(QGuiApplication::primaryScreen());
	QObject::connect(app, &QGuiApplication::primaryScreenChanged,
	                 [](QScreen* screen) { WatchScreen(screen); });
	return true;
}

void Run()
{
	DisplayState& state = State();
	if (!Start())
		return;
	if (state.quitRequested.exchange(false))
		return;
	{
		std::lock_guard<std::mutex> hold(state.lock);
		state.running = true;
		if (!state.pending.empty())
			WakeLocked(state);
	}
	QCoreApplication::exec();
	{
		std::lock_guard<std::mutex> hold(state.lock);
		state.running = false;
	}
	RunPendingTasks();
	state.quitRequested = false;
}

void Quit()
{
	DisplayState& state = State();
	state.quitRequested = true;
	if (state.app.load() != nullptr)
		// exit, not quit: quit asks every window to close first, and the
		// layer's windows leave that to their loopers.
		Perform([] { QCoreApplication::exit(0); });
}

bool IsAvailable()
{
	return State().app.load() != nullptr;
}

bool WaitUntilAvailable(bigtime_t timeout)
{
	if (IsAvailable() || Start())
		return true;
	DisplayState& state = State();
	std::unique_lock<std::mutex> hold(state.lock);
	if (state.waitedInVain)
		return false;
	bool available = state.started.wait_for(hold, std::chrono::microseconds(timeout),
	                                        [&] { return state.app.load() != nullptr; });
	if (!available)
		state.waitedInVain = true;
	return available;
}

bool IsRunning()
{
	return State().running;
}

bool IsDisplayThread()
{
	return State().app.load() != nullptr && State().thread == CurrentThreadId();
}

void Perform(std::function<void()> task)
{
	if (IsDisplayThread()) {
		task();
		return;
	}
	DisplayState& state = State();
	std::lock_guard<std::mutex> hold(state.lock);
	state.pending.push_back(std::move(task));
	WakeLocked(state);
}

bool PerformAndWait(std::function<void()> task, bigtime_t timeout)
{
	if (IsDisplayThread()) {
		task();
		return true;
	}
	if (!IsRunning())
		return false;

	// The caller may give up waiting: a task that has not started by then is
	// dropped, so it never runs after the caller's locals are gone.
	struct Handshake
	{
		std::mutex lock;
		std::condition_variable changed;
		bool started = false;
		bool done = false;
		bool abandoned = false;
	};
	auto handshake = std::make_shared<Handshake>();
	Perform([handshake, task = std::move(task)] {
		{
			std::lock_guard<std::mutex> hold(handshake->lock);
			if (handshake->abandoned)
				return;
			handshake->started = true;
		}
		task();
		std::lock_guard<std::mutex> hold(handshake->lock);
		handshake->done = true;
		handshake->changed.notify_all();
	});

	std::unique_lock<std::mutex> hold(handshake->lock);
	bool done = handshake->changed.wait_for(hold, std::chrono::microseconds(timeout),
	                                        [&] { return handshake->done; });
	if (done)
		return true;
	if (handshake->started) {
		handshake->changed.wait(hold, [&] { return handshake->done; });
		return true;
	}
	handshake->abandoned = true;
	return false;
}

IntRect ScreenFrame()
{
	DisplayState& state = State();
	std::lock_guard<std::mutex> hold(state.lock);
	return state.screen;
}

int32 ScreenDepth()
{
	DisplayState& state = State();
	std::lock_guard<std::mutex> hold(state.lock);
	return state.depth;
}

void SetScreenChangedHook(void (*hook)(const IntRect& frame))
{
	DisplayState& state = State();
	std::lock_guard<std::mutex> hold(state.lock);
	state.screenHook = hook;
}

bigtime_t DoubleClickInterval()
{
	DisplayState& state = State();
	std::lock_guard<std::mutex> hold(state.lock);
	return state.clickInterval;
}

namespace {

// The screen as it shows now. Qt's offscreen screen paints its shown windows
// into a pixmap it never clears, so where no window shows, its grab holds
// whatever memory the pixmap got: often an earlier grab, with a window that
// has since been hidden. Offscreen, the picture is therefore put together
// here the same way (each shown window's own picture, in Qt's order of its
// windows) over a black screen.
QImage ScreenImage(QScreen* screen)
{
	if (QGuiApplication::platformName() != QLatin1String("offscreen"))
		return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
	const QRect whole = screen->geometry();
	QImage image(whole.size(), QImage::Format_RGB32);
	image.fill(Qt::black);
	QPainter painter(&image);
	painter.translate(-whole.topLeft());
	for (QWindow* window : QGuiApplication::topLevelWindows()) {
		if (!window->isExposed() || !window->geometry().intersects(whole))
			continue;
		QImage picture = screen->grabWindow(window->winId()).toImage();
		if (!picture.isNull())
			painter.drawImage(window->position(), picture);
	}
	return image;
}

} // namespace

bool GrabScreen(std::vector<uint32>* pixels, int32* width, int32* height)
{
	bool grabbed = false;
	bool performed = PerformAndWait(
	    [&] {
		    QScreen* screen = QGuiApplication::primaryScreen();
		    if (screen == nullptr)
			    return;
		    QImage image = ScreenImage(screen);
		    if (image.isNull())
			    return;
		    *width = image.width();
		    *height = image.height();
		    pixels->resize(size_t(image.width()) * image.height());
		    for (int y = 0; y < image.height(); y++) {
			    const uint32* row = reinterpret_cast<const uint32*>(image.constScanLine(y));
			    std::copy(row, row + image.width(), pixels->data() + size_t(y) * image.width());
		    }
		    grabbed = true;
	    },
	    10000000);
	return performed && grabbed;
}

void Beep()
{
	if (isatty(STDERR_FILENO))
		(void)!write(STDERR_FILENO, "\a", 1);
}

} // namespace display
