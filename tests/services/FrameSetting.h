// A rectangle value for tests of the settings file: the keyword "Frame" and
// four coordinates, read and written by the dispatcher's own rect helpers.
#pragma once

#include "services/SettingsHandler.h"

#include "interface/Rect.h"

class FrameSetting : public YPrivate::SettingsArgvDispatcher
{
public:
	explicit FrameSetting(YRect rect) : SettingsArgvDispatcher("Frame"), fRect(rect) {}
	const char* Handle(const char* const* argv) override
	{
		return HandleRectValue(fRect, argv + 1, false) ? nullptr : "bad rect";
	}

	YRect fRect;

protected:
	void SaveSettingValue(YPrivate::Settings* settings) override
	{
		WriteRectValue(settings, fRect);
	}
};
