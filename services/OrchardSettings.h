// The program's global preferences. TOrchardState is the one process-wide
// store (gOrchardState): a Settings of 32 values read from "OrchardSettings"
// in the folder "Orchard" of the user's settings folder on first use, and
// written back when asked. OrchardSettings is the empty facade through which
// every window and thread reads and changes them; it may be made anywhere.
#pragma once

#include "services/Settings.h"

#include "interface/GraphicsDefs.h"
#include "support/String.h"
#include "support/SupportDefs.h"

#include <atomic>
#include <mutex>

namespace YPrivate {

// The separator between the parts of a numeric date.
enum FormatSeparator {
	kNoSeparator = 0,
	kSpaceSeparator = 1,
	kMinusSeparator = 2,
	kSlashSeparator = 3,
	kBackslashSeparator = 4,
	kDotSeparator = 5
};

// The order of the parts of a date.
enum DateOrder { kYMDFormat = 0, kDMYFormat = 1, kMDYFormat = 2 };

class TOrchardState : public Settings
{
public:
	TOrchardState();

	// Makes the 32 values with their defaults and reads the file, once per
	// store; a thread that comes while another loads waits for it.
	void LoadSettingsIfNeeded();
	bool IsLoaded() const { return fLoaded; }
	// Writes the file when the store has been loaded (a store never loaded is
	// never written).
	status_t SaveSettings(bool onlyIfNonDefault);

	// Stored colours are 0xAARRGGBB; an alpha of 0 reads as 192.
	static int32 ColorToValue(rgb_color color);
	static rgb_color ValueToColor(int32 value);

private:
	friend class OrchardSettings;

	void _Load();

	std::once_flag fLoadOnce;
	std::atomic<bool> fLoaded;
	// Guards the values: readers and setters come from every window's thread.
	mutable std::mutex fValueLock;
	YString fDefaultHomeDirectory;

	// Owned by the Settings' list of handlers, in the order of the file.
	BooleanValueSetting* fShowDisksIcon;
	BooleanValueSetting* fMountVolumesOntoDesktop;
	BooleanValueSetting* fMountSharedVolumesOntoDesktop;
	BooleanValueSetting* fIntegrateNonBootOpalDesktops;
	BooleanValueSetting* fIntegrateAllNonBootDesktops;
	BooleanValueSetting* fDesktopFilePanelRoot;
	BooleanValueSetting* fShowFullPathInTitleBar;
	BooleanValueSetting* fShowSelectionWhenInactive;
	BooleanValueSetting* fTransparentSelection;
	BooleanValueSetting* fSortFolderNamesFirst;
	BooleanValueSetting* fSingleWindowBrowse;
	BooleanValueSetting* fShowNavigator;
	ScalarValueSetting* fRecentApplicationsCount;
	ScalarValueSetting* fRecentDocumentsCount;
	ScalarValueSetting* fRecentFoldersCount;
	ScalarValueSetting* fTimeFormatSeparator;
	ScalarValueSetting* fDateOrderFormat;
	BooleanValueSetting* f24HrClock;
	BooleanValueSetting* fShowVolumeSpaceBar;
	HexScalarValueSetting* fUsedSpaceColor;
	HexScalarValueSetting* fFreeSpaceColor;
	HexScalarValueSetting* fWarningSpaceColor;
	BooleanValueSetting* fDontMoveFilesToTrash;
	BooleanValueSetting* fAskBeforeDeleteFile;
	HexScalarValueSetting* fTransparentSelectionColor;
	BooleanValueSetting* fShowHomeButton;
	StringValueSetting* fHomeButtonDirectory;
	StringValueSetting* fHelmButtons;
	ScalarValueSetting* fHelmModel;
	BooleanValueSetting* fHelmShowGoButton;
	BooleanValueSetting* fHelmShowHistoryButton;
	BooleanValueSetting* fHelmShowLogoButton;
};

extern TOrchardState gOrchardState;

// The facade: holds nothing; making one loads the store the first time in the
// process. Setters change the value in memory only: SaveSettings writes the
// file.
class OrchardSettings
{
public:
	OrchardSettings();

	status_t SaveSettings(bool onlyIfNonDefault = false);

	bool ShowDisksIcon() const;
	void SetShowDisksIcon(bool enabled);
	bool MountVolumesOntoDesktop() const;
	void SetMountVolumesOntoDesktop(bool enabled);
	bool MountSharedVolumesOntoDesktop() const;
	void SetMountSharedVolumesOntoDesktop(bool enabled);
	bool IntegrateNonBootOpalDesktops() const;
	void SetIntegrateNonBootOpalDesktops(bool enabled);
	// Set in the file only.
	bool IntegrateAllNonBootDesktops() const;
	bool DesktopFilePanelRoot() const;
	void SetDesktopFilePanelRoot(bool enabled);
	bool ShowFullPathInTitleBar() const;
	void SetShowFullPathInTitleBar(bool enabled);
	bool ShowSelectionWhenInactive() const;
	void SetShowSelectionWhenInactive(bool enabled);
	bool TransparentSelection() const;
	void SetTransparentSelection(bool enabled);
	bool SortFolderNamesFirst() const;
	void SetSortFolderNamesFirst(bool enabled);
	bool SingleWindowBrowse() const;
	void SetSingleWindowBrowse(bool enabled);
	bool ShowNavigator() const;
	void SetShowNavigator(bool enabled);

	// Writes each count whose pointer is not null.
	void RecentCounts(int32* applications, int32* documents, int32* folders) const;
	void SetRecentApplicationsCount(int32 count);
	void SetRecentDocumentsCount(int32 count);
	void SetRecentFoldersCount(int32 count);

	FormatSeparator TimeFormatSeparator() const;
	void SetTimeFormatSeparator(FormatSeparator separator);
	DateOrder DateOrderFormat() const;
	void SetDateOrderFormat(DateOrder order);
	bool ClockIs24Hr() const;
	void SetClockTo24Hr(bool enabled);

	bool ShowVolumeSpaceBar() const;
	void SetShowVolumeSpaceBar(bool enabled);
	// A space colour given with alpha 0 is stored with alpha 192.
	rgb_color UsedSpaceColor() const;
	void SetUsedSpaceColor(rgb_color color);
	rgb_color FreeSpaceColor() const;
	void SetFreeSpaceColor(rgb_color color);
	rgb_color WarningSpaceColor() const;
	void SetWarningSpaceColor(rgb_color color);

	bool DontMoveFilesToTrash() const;
	void SetDontMoveFilesToTrash(bool enabled);
	bool AskBeforeDeleteFile() const;
	void SetAskBeforeDeleteFile(bool enabled);

	// Given with alpha 0 it is stored with alpha 90.
	rgb_color TransparentSelectionColor() const;
	void SetTransparentSelectionColor(rgb_color color);

	bool ShowHomeButton() const;
	void SetShowHomeButton(bool enabled);
	// A copy of the current text: another thread may change it at any time.
	YString HomeButtonDirectory() const;
	void SetHomeButtonDirectory(const char* path);

	// The navigator bar's buttons: two-digit numbers separated by commas.
	YString HelmButtons() const;
	void SetHelmButtons(const char* buttons);
	int32 HelmModel() const;
	void SetHelmModel(int32 model);
	bool HelmShowGoButton() const;
	void SetHelmShowGoButton(bool enabled);
	bool HelmShowHistoryButton() const;
	void SetHelmShowHistoryButton(bool enabled);
	bool HelmShowLogoButton() const;
	void SetHelmShowLogoButton(bool enabled);

private:
	bool _Get(BooleanValueSetting* TOrchardState::*setting) const;
	void _Set(BooleanValueSetting* TOrchardState::*setting, bool value);
	int32 _Get(ScalarValueSetting* TOrchardState::*setting) const;
	void _Set(ScalarValueSetting* TOrchardState::*setting, int32 value);
	rgb_color _Get(HexScalarValueSetting* TOrchardState::*setting) const;
	void _Set(HexScalarValueSetting* TOrchardState::*setting, int32 value);
	YString _Get(StringValueSetting* TOrchardState::*setting) const;
	void _Set(StringValueSetting* TOrchardState::*setting, const char* value);
};

} // namespace YPrivate
