// A dragger: the small handle by which a view is dragged out of its window as
// a replicant, an archive of the view that a shelf elsewhere makes again and
// shows. The dragger is the view's parent (it holds the view and draws its
// handle over it, at its right bottom), its child (a handle in the view's
// corner) or its sibling. A press on the handle and a move drag the archive;
// a secondary press on the handle of a replicant offers to remove it.
//
// The handles of all draggers show, or none do (ShowAllDraggers and
// HideAllDraggers, for the whole session).
#pragma once

#include "interface/View.h"

class YShelf;

class YDragger : public YView
{
public:
	YDragger(YRect frame, YView* target, uint32 resizingMode = Y_FOLLOW_NONE,
	         uint32 flags = Y_WILL_DRAW);
	// Restores the view; the target is its child when it has one, else its
	// parent.
	explicit YDragger(YMessage* archive);
	virtual ~YDragger();

	static YArchivable* Instantiate(YMessage* archive);
	status_t Archive(YMessage* into, bool deep = true) const override;

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(YRect update) override;
	void DrawAfterChildren(YRect update) override;
	void MouseDown(YPoint where) override;
	void MouseUp(YPoint where) override;
	void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
	void MessageReceived(YMessage* message) override;

	static status_t ShowAllDraggers();
	static status_t HideAllDraggers();
	static bool AreDraggersDrawn();

	// The view the dragger drags.
	YView* Target() const;

protected:
	// True while the handles are being shown or hidden and the dragger draws
	// again for it.
	bool IsVisibilityChanging() const;

private:
	friend class YShelf;

	enum Relation { kUnknown, kTargetIsParent, kTargetIsChild, kTargetIsSibling };

	YRect _HandleFrame() const;
	void _DrawHandle();
	void _Drag();
	void _OfferRemoval(YPoint where);
	status_t _ArchiveDragged(YMessage* into) const;

	YView* fTarget;
	Relation fRelation;
	// The shelf the dragged replicant lives on, or null.
	YShelf* fShelf;
	YPoint fPressed;
	bool fTracking;
	bool fVisibilityChanging;
};
