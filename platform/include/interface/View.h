// A view: a rectangle of a window (or of a bitmap) that draws itself and
// answers the mouse and keyboard. Views form a tree; the window owns the tree,
// and a parent owns its children (deleting a view deletes its children). Every
// call that draws, or reads or changes the tree, is made with the window
// locked, normally on the window's own thread, which calls the hooks.
//
// Coordinates: a view's frame is in its parent's coordinates, its bounds in its
// own; the bounds' left top is the scrolling origin (ScrollTo). Coordinates are
// floats; a coordinate c lies in pixel floor(c).
#pragma once

#include <memory>
#include <vector>

#include "app/Handler.h"
#include "interface/Font.h"
#include "interface/GraphicsDefs.h"
#include "interface/InterfaceDefs.h"
#include "interface/Rect.h"
#include "interface/Region.h"

class YBitmap;
class YCursor;
class YMessage;
class YPicture;
class YScrollBar;
class YScrollView;
class YString;
class YWindow;

namespace display {
struct CoverageMask;
class Shape;
} // namespace display

namespace interface_private {
class ViewHost;
struct Paint;
} // namespace interface_private

// Resizing modes: how each edge follows the parent's when the parent's size
// changes. Each of the four nibbles (from the highest: top, left, bottom,
// right edge) names the parent edge it keeps its distance to: 1 top, 2 left,
// 3 bottom, 4 right, 5 the centre; 0 is the same as the top or left edge.
enum {
	Y_FOLLOW_NONE = 0,
	Y_FOLLOW_LEFT = 0x0202,
	Y_FOLLOW_RIGHT = 0x0404,
	Y_FOLLOW_LEFT_RIGHT = 0x0204,
	Y_FOLLOW_H_CENTER = 0x0505,
	Y_FOLLOW_TOP = 0x1010,
	Y_FOLLOW_BOTTOM = 0x3030,
	Y_FOLLOW_TOP_BOTTOM = 0x1030,
	Y_FOLLOW_V_CENTER = 0x5050,
	Y_FOLLOW_ALL_SIDES = 0x1234,
	Y_FOLLOW_ALL = Y_FOLLOW_ALL_SIDES,
};

// View flags.
enum {
	// The whole view is redrawn when it is resized, not only what it gains.
	Y_FULL_UPDATE_ON_RESIZE = 0x80000000,
	// Draw is called (else only the view colour is painted).
	Y_WILL_DRAW = 0x20000000,
	// Pulse is called at the window's pulse rate.
	Y_PULSE_NEEDED = 0x10000000,
	Y_NAVIGABLE_JUMP = 0x08000000,
	// FrameMoved and FrameResized are called.
	Y_FRAME_EVENTS = 0x04000000,
	// The view takes the keyboard focus when navigating with Tab.
	Y_NAVIGABLE = 0x02000000,
	Y_SUBPIXEL_PRECISE = 0x01000000,
	// DrawAfterChildren is called once the children have drawn, and may draw
	// over them.
	Y_DRAW_ON_CHILDREN = 0x00800000,
	Y_INPUT_METHOD_AWARE = 0x00400000,
};

// Event masks (SetEventMask, SetMouseEventMask) and their options.
enum {
	Y_POINTER_EVENTS = 0x00000001,
	Y_KEYBOARD_EVENTS = 0x00000002,
};

enum {
	Y_LOCK_WINDOW_FOCUS = 0x00000001,
	Y_SUSPEND_VIEW_FOCUS = 0x00000002,
	Y_NO_POINTER_HISTORY = 0x00000004,
	Y_FULL_POINTER_HISTORY = 0x00000008,
};

// MouseMoved's transit: where the pointer went relative to the view.
enum {
	Y_ENTERED_VIEW = 0,
	Y_INSIDE_VIEW = 1,
	Y_EXITED_VIEW = 2,
	Y_OUTSIDE_VIEW = 3,
};

// Rectangle tracking: the whole rectangle follows the pointer, or its right
// bottom corner does.
enum {
	Y_TRACK_WHOLE_RECT = 0,
	Y_TRACK_RECT_CORNER = 1,
};

// SetViewBitmap's options.
enum {
	Y_TILE_BITMAP_X = 0x00000001,
	Y_TILE_BITMAP_Y = 0x00000002,
	Y_TILE_BITMAP = 0x00000003,
};

class YView : public YHandler
{
public:
	YView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
	// Restores rect "_frame", string "_name", int32 "_resize_mode", "_flags",
	// colours "_view_color", "_high_color", "_low_color" and, archived deeply,
	// the children (messages "_views").
	explicit YView(YMessage* archive);
	// Removes the view from its parent and deletes its children.
	virtual ~YView();

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	// ---- Hooks ----

	virtual void AttachedToWindow();
	// After every view of the attached tree had AttachedToWindow.
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	// `update` is the area to draw, in the view's coordinates; drawing is
	// clipped to it.
	virtual void Draw(YRect update);
	virtual void DrawAfterChildren(YRect update);
	virtual void FrameMoved(YPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void MouseDown(YPoint where);
	virtual void MouseUp(YPoint where);
	// `dragMessage` is the message being dragged, or null.
	virtual void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void Pulse();
	virtual void WindowActivated(bool active);
	virtual void MakeFocus(bool focus = true);
	virtual void TargetedByScrollView(YScrollView* scrollView);
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();
	void MessageReceived(YMessage* message) override;

	// ---- The tree ----

	// The view takes the child (the child must have no parent) and puts it
	// before `before`, or last.
	void AddChild(YView* child, YView* before = nullptr);
	// Takes the child out of the tree; it becomes the caller's.
	bool RemoveChild(YView* child);
	bool RemoveSelf();
	int32 CountChildren() const;
	YView* ChildAt(int32 index) const;
	YView* NextSibling() const;
	YView* PreviousSibling() const;
	YView* Parent() const;
	YWindow* Window() const;
	// The view of that name in this view's tree (this view included), or null.
	YView* FindView(const char* name) const;
	bool IsFocus() const;

	// ---- Geometry ----

	YRect Frame() const;
	YRect Bounds() const;
	// The bounds' left top: how far the view is scrolled.
	YPoint LeftTop() const;
	void MoveTo(YPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);
	void ScrollTo(YPoint where);
	void ScrollTo(float x, float y) { ScrollTo(YPoint(x, y)); }
	void ScrollBy(float dx, float dy);

	void ConvertToParent(YPoint* point) const;
	YPoint ConvertToParent(YPoint point) const;
	void ConvertFromParent(YPoint* point) const;
	YPoint ConvertFromParent(YPoint point) const;
	void ConvertToParent(YRect* rect) const;
	YRect ConvertToParent(YRect rect) const;
	void ConvertFromParent(YRect* rect) const;
	YRect ConvertFromParent(YRect rect) const;
	void ConvertToScreen(YPoint* point) const;
	YPoint ConvertToScreen(YPoint point) const;
	void ConvertFromScreen(YPoint* point) const;
	YPoint ConvertFromScreen(YPoint point) const;
	void ConvertToScreen(YRect* rect) const;
	YRect ConvertToScreen(YRect rect) const;
	void ConvertFromScreen(YRect* rect) const;
	YRect ConvertFromScreen(YRect rect) const;

	uint32 ResizingMode() const;
	void SetResizingMode(uint32 mode);
	uint32 Flags() const;
	void SetFlags(uint32 flags);

	void Show();
	void Hide();
	// Hidden itself or through an ancestor (or its window).
	bool IsHidden() const;
	// Hidden itself or through an ancestor up to `lookingFrom`.
	bool IsHidden(const YView* lookingFrom) const;

	// ---- Colours and state ----

	// The view colour fills what the view shows before Draw; the transparent
	// colour fills nothing.
	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color ViewColor() const;
	void SetHighColor(rgb_color color);
	void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color HighColor() const;
	void SetLowColor(rgb_color color);
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color LowColor() const;
	// A bitmap drawn in place of the view colour: its `source` part at
	// `destination` (view coordinates), tiled as `options` say. The view
	// keeps a copy. `followFlags` is a resizing mode for the bitmap.
	void SetViewBitmap(const YBitmap* bitmap, YRect source, YRect destination,
	                   uint32 followFlags = Y_FOLLOW_TOP | Y_FOLLOW_LEFT,
	                   uint32 options = Y_TILE_BITMAP);
	void SetViewBitmap(const YBitmap* bitmap, uint32 followFlags = Y_FOLLOW_TOP | Y_FOLLOW_LEFT,
	                   uint32 options = Y_TILE_BITMAP);
	void ClearViewBitmap();

	// The drawing state (colours, pen, modes, font, origin, clipping) is kept
	// on a stack; PopState restores what PushState saved.
	void PushState();
	void PopState();
	void SetOrigin(YPoint origin);
	void SetOrigin(float x, float y) { SetOrigin(YPoint(x, y)); }
	YPoint Origin() const;
	void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const;
	void SetBlendingMode(source_alpha sourceAlpha, alpha_function alphaFunction);
	void GetBlendingMode(source_alpha* sourceAlpha, alpha_function* alphaFunction) const;
	void SetPenSize(float size);
	float PenSize() const;
	void MovePenTo(YPoint where);
	void MovePenTo(float x, float y) { MovePenTo(YPoint(x, y)); }
	void MovePenBy(float dx, float dy);
	YPoint PenLocation() const;
	void SetLineMode(cap_mode lineCap, join_mode lineJoin,
	                 float miterLimit = Y_DEFAULT_MITER_LIMIT);
	cap_mode LineCapMode() const;
	join_mode LineJoinMode() const;
	float LineMiterLimit() const;

	void SetFont(const YFont* font, uint32 mask = Y_FONT_ALL);
	void GetFont(YFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void TruncateString(YString* inOut, uint32 mode, float width) const;

	// Drawing is clipped to the region (view coordinates) as well; null lifts
	// the constraint of the current state. Constraints of pushed states hold
	// too.
	void ConstrainClippingRegion(YRegion* region);
	// What drawing reaches now, in view coordinates.
	void GetClippingRegion(YRegion* region) const;

	// ---- Drawing ----

	void StrokeLine(YPoint to, const pattern& fill = Y_SOLID_HIGH);
	void StrokeLine(YPoint from, YPoint to, const pattern& fill = Y_SOLID_HIGH);
	// Lines each of its own colour, drawn together at EndLineArray.
	void BeginLineArray(int32 count);
	void AddLine(YPoint from, YPoint to, rgb_color color);
	void EndLineArray();
	void StrokeRect(YRect rect, const pattern& fill = Y_SOLID_HIGH);
	void FillRect(YRect rect, const pattern& fill = Y_SOLID_HIGH);
	// The pixels of the rectangle inverted, whatever the drawing mode.
	void InvertRect(YRect rect);
	void FillRegion(YRegion* region, const pattern& fill = Y_SOLID_HIGH);
	void StrokeRoundRect(YRect rect, float xRadius, float yRadius,
	                     const pattern& fill = Y_SOLID_HIGH);
	void FillRoundRect(YRect rect, float xRadius, float yRadius,
	                   const pattern& fill = Y_SOLID_HIGH);
	void StrokeEllipse(YRect rect, const pattern& fill = Y_SOLID_HIGH);
	void StrokeEllipse(YPoint center, float xRadius, float yRadius,
	                   const pattern& fill = Y_SOLID_HIGH);
	void FillEllipse(YRect rect, const pattern& fill = Y_SOLID_HIGH);
	void FillEllipse(YPoint center, float xRadius, float yRadius,
	                 const pattern& fill = Y_SOLID_HIGH);
	// Angles in degrees, 0 at three o'clock, counter-clockwise.
	void StrokeArc(YRect rect, float startAngle, float arcAngle,
	               const pattern& fill = Y_SOLID_HIGH);
	void StrokeArc(YPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
	               const pattern& fill = Y_SOLID_HIGH);
	void FillArc(YRect rect, float startAngle, float arcAngle, const pattern& fill = Y_SOLID_HIGH);
	void FillArc(YPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
	             const pattern& fill = Y_SOLID_HIGH);
	void StrokeTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& fill = Y_SOLID_HIGH);
	void FillTriangle(YPoint p1, YPoint p2, YPoint p3, const pattern& fill = Y_SOLID_HIGH);
	void StrokePolygon(const YPoint* points, int32 count, bool closed = true,
	                   const pattern& fill = Y_SOLID_HIGH);
	void FillPolygon(const YPoint* points, int32 count, const pattern& fill = Y_SOLID_HIGH);
	// Four points: start, two controls, end.
	void StrokeBezier(const YPoint* points, const pattern& fill = Y_SOLID_HIGH);
	void FillBezier(const YPoint* points, const pattern& fill = Y_SOLID_HIGH);

	// Text at the pen (or at `where`), its baseline at the pen's y; the pen
	// moves to the text's end.
	void DrawString(const char* string);
	void DrawString(const char* string, YPoint where);
	void DrawString(const char* string, int32 length);
	void DrawString(const char* string, int32 length, YPoint where);
	void DrawChar(char c);
	void DrawChar(char c, YPoint where);

	// A bitmap at the pen, at a point, or its `source` part scaled into
	// `destination`. The asynchronous forms take the pixels at once, so the
	// bitmap may change or go away as soon as they return.
	void DrawBitmap(const YBitmap* bitmap);
	void DrawBitmap(const YBitmap* bitmap, YPoint where);
	void DrawBitmap(const YBitmap* bitmap, YRect destination);
	void DrawBitmap(const YBitmap* bitmap, YRect source, YRect destination);
	void DrawBitmapAsync(const YBitmap* bitmap);
	void DrawBitmapAsync(const YBitmap* bitmap, YPoint where);
	void DrawBitmapAsync(const YBitmap* bitmap, YRect destination);
	void DrawBitmapAsync(const YBitmap* bitmap, YRect source, YRect destination);

	// ---- Pictures ----

	// Records the view's drawing into the picture until EndPicture: each
	// drawing call, and each change of the drawing state, becomes a step of
	// it, in the coordinates of the view's origin when recording began.
	// BeginPicture empties the picture first, AppendToPicture adds to what it
	// holds. While the view records, its drawing reaches the picture only; its
	// state changes apply to the view as well. A recording begun during
	// another takes the drawing until it ends (the state changes go to both);
	// then the other goes on. EndPicture answers the picture it ended, or
	// null when none was being recorded.
	void BeginPicture(YPicture* picture);
	void AppendToPicture(YPicture* picture);
	YPicture* EndPicture();
	// Plays the picture with its origin at the pen or at `where`; a view that
	// records takes it into its picture as a whole. The asynchronous forms
	// play at once as well.
	void DrawPicture(const YPicture* picture);
	void DrawPicture(const YPicture* picture, YPoint where);
	void DrawPictureAsync(const YPicture* picture);
	void DrawPictureAsync(const YPicture* picture, YPoint where);

	// ---- Updating ----

	// Marks the area (all the bounds, or the view's part of the rect or
	// region) to be drawn again at the next update.
	void Invalidate();
	void Invalidate(YRect rect);
	void Invalidate(const YRegion* region);
	// Hands what was drawn to the screen; Sync waits until it is shown.
	void Flush() const;
	void Sync() const;
	// Copies the pixels of `source` to `destination` (same size, view
	// coordinates). Where the source was not showing, the destination is
	// invalidated; areas waiting to be drawn move along.
	void CopyBits(YRect source, YRect destination);

	// ---- Input ----

	// Where the pointer is (view coordinates) and which buttons are held. With
	// `checkMessageQueue`, a mouse-moved or mouse-up message waiting in the
	// window's queue (before any waiting press) is taken from it and answers
	// instead, so that a tracking loop sees every step; not during a drag.
	void GetMouse(YPoint* location, uint32* buttons, bool checkMessageQueue = true);
	// The view gets the events of the mask even from outside itself: for
	// good with SetEventMask, until the buttons are released with
	// SetMouseEventMask (called from MouseDown).
	status_t SetEventMask(uint32 mask, uint32 options = 0);
	uint32 EventMask() const;
	status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
	void SetViewCursor(const YCursor* cursor, bool sync = true);

	// Starts dragging a copy of the message, shown as an outline or a bitmap
	// (which the drag takes over) held `offset` from its left top. Called
	// while a button is held, normally from MouseDown or MouseMoved. The view
	// under the pointer on release gets the message dropped ("_drop_point_",
	// "_drop_offset_"); replies go to `replyTo` (the view when null).
	void DragMessage(YMessage* message, YRect dragRect, YHandler* replyTo = nullptr);
	void DragMessage(YMessage* message, YBitmap* bitmap, YPoint offset,
	                 YHandler* replyTo = nullptr);
	void DragMessage(YMessage* message, YBitmap* bitmap, drawing_mode mode, YPoint offset,
	                 YHandler* replyTo = nullptr);

	// An outline that follows the pointer until EndRectTracking.
	void BeginRectTracking(YRect rect, uint32 how = Y_TRACK_WHOLE_RECT);
	void EndRectTracking();

	// The scroll bar of that orientation that targets this view, or null.
	YScrollBar* ScrollBar(orientation direction) const;

private:
	friend class YWindow;
	friend class YScrollBar;
	friend class YPicture;
	friend class interface_private::ViewHost;

	struct State;
	struct LineArray;
	struct ViewBitmap;
	struct Recording;
	struct DrawingCache;

	void _Init(YRect frame, uint32 resizingMode, uint32 flags);
	void _Attach(interface_private::ViewHost* host);
	void _CallAttachHooks();
	void _CallAllAttached();
	void _Detach();
	void _CallDetachHooks();
	void _CallAllDetached();
	void _ParentResized(float dx, float dy);
	void _FrameChanged(YRect oldFrame);
	void _ScrollBarsFollow();

	YPoint _DeviceOffset() const;
	const YRegion& _VisibleRegion(bool withChildren) const;
	const DrawingCache& _Drawing() const;
	const YRegion& _DrawingClip() const;
	YPoint _DrawingOffset() const;
	interface_private::Paint _PaintFor(const pattern& fill) const;
	template <typename Draw> void _Draw(Draw draw);
	void _FillMask(const display::CoverageMask& mask, const pattern& fill);
	void _StrokeShape(const display::Shape& shape, const pattern& fill);
	void _FillShape(const display::Shape& shape, const pattern& fill, bool withOutline);
	void _DrawBitmap(const YBitmap* bitmap, YRect source, YRect destination);
	void _DrawViewBitmap(const YRegion& area);
	void _StrokeLines(const LineArray& array);
	// While the view records, a drawing call becomes a step of the picture
	// recorded last instead of drawing (true then); a change of the drawing
	// state becomes a step of every picture being recorded.
	template <typename Call> bool _RecordDrawing(Call call);
	template <typename Call> void _RecordState(const Call& call);

	YRect fFrame;
	YPoint fScroll;
	uint32 fResizingMode;
	uint32 fFlags;
	int32 fHidden;
	rgb_color fViewColor;
	YView* fParent;
	std::vector<YView*> fChildren;
	interface_private::ViewHost* fHost;
	std::vector<std::unique_ptr<State>> fStates;
	std::unique_ptr<LineArray> fLineArray;
	std::unique_ptr<ViewBitmap> fViewBitmap;
	// The recordings going on, the one that takes the drawing last.
	std::vector<std::unique_ptr<Recording>> fRecordings;
	uint32 fEventMask;
	uint32 fEventOptions;
	const YCursor* fCursor;
	YScrollBar* fScrollBars[2];
	mutable uint32 fVisibleGeneration;
	mutable YRegion fVisible;
	mutable YRegion fVisibleWithChildren;
	std::unique_ptr<DrawingCache> fDrawing;
};
