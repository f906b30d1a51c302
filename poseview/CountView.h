// YCountView: the small view at the bottom left of a folder window, beside
// the horizontal scroll bar. It shows how many entries the pose view holds,
// or the text typed ahead to select a pose by name, and while a folder is
// being read a barber pole at its right end, shown only once the reading has
// taken half a second. A click pops up the host's menu of the folder and its
// ancestors.
//
// It runs on the window's thread with the window locked.
#pragma once

#include "interface/View.h"
#include "kernel/OS.h"
#include "support/String.h"

#include <memory>

class YBitmap;

namespace YPrivate {

class YPoseView;

class YCountView : public YView
{
public:
	YCountView(YRect frame, YPoseView* poseView);
	~YCountView() override;

	// The pose view goes before the window's view tree does.
	void Orphan() { fPoseView = nullptr; }

	void AttachedToWindow() override;
	void Draw(YRect update) override;
	void MouseDown(YPoint where) override;
	void Pulse() override;

	// Redraws the text when the pose count changed, then a pole step.
	void CheckCount();
	// Takes the window's lock itself.
	void StartBarberPole();
	void EndBarberPole();
	void TrySpinningBarberPole();

	void SetTypeAhead(const char* text);
	const char* TypeAhead() const { return fTypeAhead.String(); }
	bool IsTypingAhead() const { return fTypeAhead.Length() > 0; }

	// "no items", "1 item", "<n> items".
	static YString CountText(int32 count);
	// What Draw shows: the type-ahead text, else the count.
	YString Text() const;
	// Whether the pole is drawn: started, and past its start time.
	bool BarberPoleVisible() const { return fShowingBarberPole && fStartSpinningAfter == 0; }
	float BarberPolePhase() const { return fLastBarberPoleOffset; }

	YRect TextInvalRect() const;
	YRect BarberPoleInnerRect() const;
	YRect BarberPoleOuterRect() const;

private:
	int32 PoseCount() const;

	int32 fLastCount;
	YPoseView* fPoseView;
	bool fShowingBarberPole;
	std::unique_ptr<YBitmap> fBarberPoleMap;
	float fLastBarberPoleOffset;
	bigtime_t fStartSpinningAfter;
	YString fTypeAhead;
};

} // namespace YPrivate
