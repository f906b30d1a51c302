// Native windows on Qt: a QRasterWindow per window, painting the picture its
// window thread last presented and turning Qt's events into InputEvents.
#include "display/NativeWindow.h"

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRasterWindow>
#include <QRegion>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "display/Display.h"
#include "display/HostInput.h"
#include "kernel/OS.h"

namespace display {

class HostWindow;

struct NativeWindow::State
{
	// Guards the picture, the frame and the flags below.
	mutable std::mutex lock;
	QImage picture;
	QRegion dirty;
	bool repaintQueued = false;
	IntRect frame;
	WindowStyle style;

	// Guards the client; held while a report is delivered.
	std::mutex clientLock;
	WindowClient* client = nullptr;

	// Display thread only.
	HostWindow* window = nullptr;

	void Deliver(const InputEvent& event)
	{
		std::lock_guard<std::mutex> hold(clientLock);
		if (client != nullptr)
			client->HandleNativeInput(event);
	}
};

namespace {

Qt::WindowFlags FlagsForStyle(const WindowStyle& style)
{
	Qt::WindowFlags flags = style.tool ? Qt::Tool : Qt::Window;
	if (!style.titled || style.transparentForInput) {
		flags |= Qt::FramelessWindowHint;
	} else {
		flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
		if (style.closable)
			flags |= Qt::WindowCloseButtonHint;
		if (style.minimizable)
			flags |= Qt::WindowMinimizeButtonHint;
		if (style.zoomable && style.resizable)
			flags |= Qt::WindowMaximizeButtonHint;
	}
	if (style.stayOnTop)
		flags |= Qt::WindowStaysOnTopHint;
	if (style.stayOnBottom)
		flags |= Qt::WindowStaysOnBottomHint;
	if (!style.acceptsFocus)
		flags |= Qt::WindowDoesNotAcceptFocus;
	if (style.transparentForInput)
		flags |= Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;
	return flags;
}

// Qt's largest window side.
const int kLargestWindow = (1 << 24) - 1;
// The desktop among the window types of Qt's X11 side.
const int kX11DesktopWindowType = 0x2;

QRect ToQRect(const IntRect& rect)
{
	return QRect(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom));
}

} // namespace

// The Qt side of a native window. Lives and dies on the display thread.
class HostWindow : public QRasterWindow
{
public:
	bool AcceptsFocus() const { return (flags() & Qt::WindowDoesNotAcceptFocus) == 0; }
	bool StaysOnBottom() const { return (flags() & Qt::WindowStaysOnBottomHint) != 0; }

	explicit HostWindow(std::shared_ptr<NativeWindow::State> state) : fState(std::move(state))
	{
		connect(this, &QWindow::activeChanged, this, [this] { ActiveChanged(); });
		connect(this, &QWindow::windowStateChanged, this, [this](Qt::WindowState windowState) {
			bool minimized = (windowState & Qt::WindowMinimized) != 0;
			if (minimized == fMinimized)
				return;
			fMinimized = minimized;
			InputEvent event;
			event.kind = InputEvent::kMinimized;
			event.when = system_time();
			event.minimized = minimized;
			fState->Deliver(event);
		});
	}

	void ApplyStyle(const WindowStyle& style)
	{
		// On X11 the desktop is a window of the desktop type, which window
		// managers keep below the others, in every workspace and out of the
		// task bar. Qt's X11 side reads the type from this property when it
		// makes the native window; other platforms ignore it.
		if (style.stayOnBottom)
			setProperty("_q_xcb_wm_window_type", kX11DesktopWindowType);
		setFlags(FlagsForStyle(style));
		setModality(style.modal ? Qt::ApplicationModal : Qt::NonModal);
		fResizable = style.resizable;
		ApplyLimits();
	}

	void SetLimits(int32 minWidth, int32 maxWidth, int32 minHeight, int32 maxHeight)
	{
		fMinimum = QSize(std::max(1, minWidth), std::max(1, minHeight));
		fMaximum = QSize(std::min(maxWidth, kLargestWindow), std::min(maxHeight, kLargestWindow));
		ApplyLimits();
	}

	// The window's own cursor, or with null the application's, which the
	// window then follows.
	void ShowCursor(const CursorImage* own);
	bool FollowsApplicationCursor() const { return fFollowsApplication; }

	void SetFrame(const IntRect& frame)
	{
		QRect area = ToQRect(frame);
		if (!fResizable) {
			setMinimumSize(area.size());
			setMaximumSize(area.size());
		}
		setGeometry(area);
	}

protected:
	void paintEvent(QPaintEvent* event) override
	{
		QPainter painter(this);
		std::lock_guard<std::mutex> hold(fState->lock);
		const QImage& picture = fState->picture;
		for (const QRect& rect : event->region()) {
			QRect shown = rect.intersected(picture.rect());
			if (!shown.isEmpty())
				painter.drawImage(shown.topLeft(), picture, shown);
			// Where the window has grown past the picture its thread has not
			// drawn yet, show the panel grey rather than garbage.
			for (const QRect& rest : QRegion(rect).subtracted(QRegion(picture.rect())))
				painter.fillRect(rest, QColor(216, 216, 216));
		}
	}

	void mousePressEvent(QMouseEvent* event) override { Mouse(InputEvent::kMouseDown, event); }
	void mouseReleaseEvent(QMouseEvent* event) override { Mouse(InputEvent::kMouseUp, event); }
	void mouseMoveEvent(QMouseEvent* event) override { Mouse(InputEvent::kMouseMoved, event); }
	// A double click is also a press; the layer counts clicks itself.
	void mouseDoubleClickEvent(QMouseEvent* event) override
	{
		Mouse(InputEvent::kMouseDown, event);
	}

	void wheelEvent(QWheelEvent* event) override
	{
		InputEvent input;
		input.kind = InputEvent::kWheel;
		input.when = system_time();
		input.x = float(std::floor(event->position().x()));
		input.y = float(std::floor(event->position().y()));
		input.screenX = float(std::floor(event->globalPosition().x()));
		input.screenY = float(std::floor(event->globalPosition().y()));
		input.buttons = HostButtons(event->buttons());
		input.modifiers = HostModifiers(event->modifiers());
		// Qt counts eighths of a degree, 120 to a notch; away from the user is
		// up, which the platform counts as negative.
		input.wheelX = -event->angleDelta().x() / 120.0f;
		input.wheelY = -event->angleDelta().y() / 120.0f;
		fState->Deliver(input);
	}

	void keyPressEvent(QKeyEvent* event) override { Key(InputEvent::kKeyDown, event); }
	void keyReleaseEvent(QKeyEvent* event) override { Key(InputEvent::kKeyUp, event); }

	void moveEvent(QMoveEvent*) override { ReportFrame(InputEvent::kMoved); }
	void resizeEvent(QResizeEvent*) override { ReportFrame(InputEvent::kResized); }

	bool event(QEvent* event) override
	{
		switch (event->type()) {
		case QEvent::Close:
			// The window's looper decides whether it closes.
			event->ignore();
			Simple(InputEvent::kCloseRequested);
			return true;
		case QEvent::Leave:
			if (QGuiApplication::mouseButtons() == Qt::NoButton)
				Simple(InputEvent::kMouseExited);
			break;
		default:
			break;
		}
		return QRasterWindow::event(event);
	}

private:
	// Whether the focus went to a window that must not have it (a submenu's),
	// which some hosts give every window they show.
	static bool FocusTakenByAvoidingWindow()
	{
		HostWindow* focus = dynamic_cast<HostWindow*>(QGuiApplication::focusWindow());
		return focus != nullptr && !focus->AcceptsFocus();
	}

	void ActiveChanged()
	{
		bool active = isActive();
		if (!AcceptsFocus()) {
			// Never reported active; a window that became one that avoids
			// the focus while active still hears that it is not.
			if (!active || fReportedActive)
				ReportActive(false);
			return;
		}
		if (!active && FocusTakenByAvoidingWindow()) {
			// The window keeps the activation: it gets the focus back, and is
			// told it lost it only when it cannot.
			QPointer<HostWindow> self(this);
			QMetaObject::invokeMethod(
			    this,
			    [self] {
				    if (self == nullptr || self->isActive())
					    return;
				    if (self->isVisible() && FocusTakenByAvoidingWindow())
					    self->requestActivate();
				    else
					    self->ReportActive(false);
			    },
			    Qt::QueuedConnection);
			return;
		}
		ReportActive(active);
	}

	void ReportActive(bool active)
	{
		if (active == fReportedActive)
			return;
		fReportedActive = active;
		InputEvent event;
		event.kind = InputEvent::kActivated;
		event.when = system_time();
		event.active = active;
		fState->Deliver(event);
	}

	void Simple(InputEvent::Kind kind)
	{
		InputEvent input;
		input.kind = kind;
		input.when = system_time();
		fState->Deliver(input);
	}

	void Mouse(InputEvent::Kind kind, QMouseEvent* event)
	{
		InputEvent input;
		input.kind = kind;
		input.when = system_time();
		input.x = float(std::floor(event->position().x()));
		input.y = float(std::floor(event->position().y()));
		input.screenX = float(std::floor(event->globalPosition().x()));
		input.screenY = float(std::floor(event->globalPosition().y()));
		input.buttons = HostButtons(event->buttons());
		input.modifiers = HostModifiers(event->modifiers());
		fState->Deliver(input);
	}

	void Key(InputEvent::Kind kind, QKeyEvent* event)
	{
		InputEvent input;
		input.kind = kind;
		input.when = system_time();
		TranslateKey(event, &input);
		fState->Deliver(input);
	}

	void ReportFrame(InputEvent::Kind kind)
	{
		QRect area = geometry();
		{
			std::lock_guard<std::mutex> hold(fState->lock);
			fState->frame = IntRect{area.left(), area.top(), area.right(), area.bottom()};
		}
		InputEvent input;
		input.kind = kind;
		input.when = system_time();
		input.left = area.left();
		input.top = area.top();
		input.width = area.width();
		input.height = area.height();
		fState->Deliver(input);
	}

	void ApplyLimits()
	{
		if (!fResizable) {
			QSize fixed = geometry().size();
			setMinimumSize(fixed);
			setMaximumSize(fixed);
			return;
		}
		setMinimumSize(fMinimum);
		setMaximumSize(fMaximum);
	}

	std::shared_ptr<NativeWindow::State> fState;
	QSize fMinimum{1, 1};
	QSize fMaximum{kLargestWindow, kLargestWindow};
	bool fResizable = true;
	bool fMinimized = false;
	bool fFollowsApplication = true;
	bool fReportedActive = false;
};

namespace {

// Runs `action` on the window once the display thread has it.
template <typename Action>
void WithWindow(const std::shared_ptr<NativeWindow::State>& state, Action action)
{
	Perform([state, action] {
		if (state->window != nullptr)
			action(state->window);
	});
}

// How long a caller waits for the display thread to handle a cursor.
const bigtime_t kCursorWait = 10000000;

const std::pair<CursorImage::Shape, Qt::CursorShape> kHostShapes[] = {
    {CursorImage::kArrow, Qt::ArrowCursor},
    {CursorImage::kIBeam, Qt::IBeamCursor},
    {CursorImage::kCrossHair, Qt::CrossCursor},
    {CursorImage::kWait, Qt::WaitCursor},
    {CursorImage::kPointingHand, Qt::PointingHandCursor},
    {CursorImage::kMove, Qt::SizeAllCursor},
    {CursorImage::kResizeHorizontal, Qt::SizeHorCursor},
    {CursorImage::kResizeVertical, Qt::SizeVerCursor},
    {CursorImage::kNotAllowed, Qt::ForbiddenCursor},
};

QCursor MakeCursor(const CursorImage& cursor)
{
	for (const auto& [shape, host] : kHostShapes) {
		if (shape == cursor.shape)
			return QCursor(host);
	}
	if (cursor.width <= 0 || cursor.height <= 0 ||
	    cursor.pixels.size() < size_t(cursor.width) * cursor.height)
		return QCursor(Qt::ArrowCursor);
	QImage image(reinterpret_cast<const uchar*>(cursor.pixels.data()), cursor.width, cursor.height,
	             cursor.width * 4, QImage::Format_ARGB32);
	return QCursor(QPixmap::fromImage(image.copy()), cursor.hotX, cursor.hotY);
}

// The windows' cursor where they show none of their own. Display thread only.
CursorImage& ApplicationCursor()
{
	static CursorImage* cursor = new CursorImage;
	return *cursor;
}

} // namespace

void HostWindow::ShowCursor(const CursorImage* own)
{
	fFollowsApplication = own == nullptr;
	setCursor(MakeCursor(own != nullptr ? *own : ApplicationCursor()));
}

NativeWindow::NativeWindow(WindowClient* client, const IntRect& frame, const std::string& title,
                           const WindowStyle& style)
    : fState(std::make_shared<State>())
{
	fState->client = client;
	fState->frame = frame;
	fState->style = style;
	Perform([state = fState, frame, title, style] {
		HostWindow* window = new HostWindow(state);
		window->ApplyStyle(style);
		window->setTitle(QString::fromStdString(title));
		window->SetFrame(frame);
		window->ShowCursor(nullptr);
		state->window = window;
	});
}

NativeWindow::~NativeWindow()
{
	Detach();
	Perform([state = fState] {
		delete state->window;
		state->window = nullptr;
	});
}

void NativeWindow::Detach()
{
	std::lock_guard<std::mutex> hold(fState->clientLock);
	fState->client = nullptr;
}

void NativeWindow::SetTitle(const std::string& title)
{
	WithWindow(fState,
	           [title](HostWindow* window) { window->setTitle(QString::fromStdString(title)); });
}

void NativeWindow::SetStyle(const WindowStyle& style)
{
	{
		std::lock_guard<std::mutex> hold(fState->lock);
		if (fState->style == style)
			return;
		fState->style = style;
	}
	WithWindow(fState, [style](HostWindow* window) {
		bool visible = window->isVisible();
		window->ApplyStyle(style);
		// Changing a window's flags hides it on some hosts.
		if (visible && !window->isVisible())
			window->show();
	});
}

void NativeWindow::SetFrame(const IntRect& frame)
{
	{
		std::lock_guard<std::mutex> hold(fState->lock);
		fState->frame = frame;
	}
	WithWindow(fState, [frame](HostWindow* window) { window->SetFrame(frame); });
}

void NativeWindow::SetSizeLimits(int32 minWidth, int32 maxWidth, int32 minHeight, int32 maxHeight)
{
	WithWindow(fState, [=](HostWindow* window) {
		window->SetLimits(minWidth, maxWidth, minHeight, maxHeight);
	});
}

void NativeWindow::SetCursor(const CursorImage& cursor)
{
	WithWindow(fState, [cursor](HostWindow* window) { window->ShowCursor(&cursor); });
}

void NativeWindow::ShowApplicationCursor()
{
	WithWindow(fState, [](HostWindow* window) { window->ShowCursor(nullptr); });
}

CursorImage::Shape NativeWindow::CursorShape() const
{
	CursorImage::Shape shown = CursorImage::kArrow;
	PerformAndWait(
	    [&shown, state = fState] {
		    if (state->window == nullptr)
			    return;
		    Qt::CursorShape host = state->window->cursor().shape();
		    if (host == Qt::BitmapCursor)
			    shown = CursorImage::kCustom;
		    for (const auto& [shape, hostShape] : kHostShapes) {
			    if (hostShape == host)
				    shown = shape;
		    }
	    },
	    kCursorWait);
	return shown;
}

void NativeWindow::Show()
{
	WithWindow(fState, [](HostWindow* window) {
		if (window->windowStates() & Qt::WindowMinimized)
			window->showMinimized();
		else
			window->show();
		// Kept below the others also where no window manager stacks it (X11
		// alone lets a program restack its windows).
		if (window->StaysOnBottom() && QGuiApplication::platformName() == QLatin1String("xcb"))
			window->lower();
	});
}

void NativeWindow::Hide()
{
	WithWindow(fState, [](HostWindow* window) { window->hide(); });
}

void NativeWindow::SetMinimized(bool minimized)
{
	WithWindow(fState, [minimized](HostWindow* window) {
		Qt::WindowStates states = window->windowStates();
		if (minimized)
			states |= Qt::WindowMinimized;
		else
			states &= ~Qt::WindowMinimized;
		window->setWindowStates(states);
		if (!minimized && window->isVisible() && window->AcceptsFocus())
			window->requestActivate();
	});
}

void NativeWindow::Activate()
{
	WithWindow(fState, [](HostWindow* window) {
		if (!window->StaysOnBottom())
			window->raise();
		if (window->AcceptsFocus())
			window->requestActivate();
	});
}

void NativeWindow::Present(const PixelBuffer& buffer, const IntRect* rects, int32 count)
{
	if (buffer.bits == nullptr || buffer.width <= 0 || buffer.height <= 0)
		return;
	bool queueRepaint = false;
	{
		std::lock_guard<std::mutex> hold(fState->lock);
		QImage& picture = fState->picture;
		const IntRect whole{0, 0, buffer.width - 1, buffer.height - 1};
		if (picture.width() != buffer.width || picture.height() != buffer.height) {
			picture = QImage(buffer.width, buffer.height, QImage::Format_RGB32);
			rects = &whole;
			count = 1;
			fState->dirty = QRegion(ToQRect(whole));
		}
		for (int32 i = 0; i < count; i++) {
			IntRect rect = rects[i].Intersect(whole);
			if (!rect.IsValid())
				continue;
			size_t bytes = size_t(rect.Width()) * 4;
			for (int32 y = rect.top; y <= rect.bottom; y++) {
				memcpy(picture.scanLine(y) + size_t(rect.left) * 4,
				       buffer.bits + size_t(y) * buffer.bytesPerRow + size_t(rect.left) * 4, bytes);
			}
			fState->dirty += ToQRect(rect);
		}
		if (!fState->repaintQueued) {
			fState->repaintQueued = true;
			queueRepaint = true;
		}
	}
	if (!queueRepaint)
		return;
	Perform([state = fState] {
		QRegion region;
		{
			std::lock_guard<std::mutex> hold(state->lock);
			region.swap(state->dirty);
			state->repaintQueued = false;
		}
		if (state->window != nullptr)
			state->window->update(region);
	});
}

IntRect NativeWindow::Frame() const
{
	std::lock_guard<std::mutex> hold(fState->lock);
	return fState->frame;
}

void SetApplicationCursor(const CursorImage& cursor, bool wait)
{
	auto apply = [cursor] {
		ApplicationCursor() = cursor;
		for (QWindow* window : QGuiApplication::allWindows()) {
			HostWindow* host = dynamic_cast<HostWindow*>(window);
			if (host != nullptr && host->FollowsApplicationCursor())
				host->ShowCursor(nullptr);
		}
	};
	if (!wait || !PerformAndWait(apply, kCursorWait))
		Perform(apply);
}

} // namespace display
