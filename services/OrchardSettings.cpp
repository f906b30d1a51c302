/*
 * Builds the preference values with their defaults, lets the settings file override them, and
 * gives locked access to them. Making an OrchardSettings triggers the one load of gOrchardState,
 * so by the time an accessor can run, the value pointers are set. Each public accessor hands a
 * pointer to a TOrchardState member to the _Get or _Set overload for that kind of setting, which
 * locks fValueLock and works on the shared object. Colours also pass through a packing step
 * between rgb_color and a 32-bit number. Changes stay in memory until SaveSettings writes them.
 */
#include "services/OrchardSettings.h"

#include "storage/FindDirectory.h"

namespace YPrivate {

// The one store behind all OrchardSettings objects. Its constructor leaves the value pointers
// null; they become usable only after LoadSettingsIfNeeded, which the OrchardSettings constructor
// calls.
TOrchardState gOrchardState;

namespace {

// The stored alpha of a space colour or of the selection colour given with none.
constexpr uint8 kDefaultAlpha = 192;
constexpr uint8 kSelectionAlpha = 90;

// The user's home folder, the default folder of the home button.
YString HomeDirectory()
{
	char buffer[Y_PATH_NAME_LENGTH];
	// When the lookup fails, the root folder stands in, so the home button still has a default
	// path.
	if (find_directory(Y_USER_DIRECTORY, -1, false, buffer, sizeof(buffer)) != Y_OK)
		return YString("/");
	return YString(buffer);
}

} // namespace

// #pragma mark - TOrchardState

TOrchardState::TOrchardState()
    : Settings("OrchardSettings", "Orchard"), fLoaded(false), fShowDisksIcon(nullptr),
      fMountVolumesOntoDesktop(nullptr), fMountSharedVolumesOntoDesktop(nullptr),
      fIntegrateNonBootOpalDesktops(nullptr), fIntegrateAllNonBootDesktops(nullptr),
      fDesktopFilePanelRoot(nullptr), fShowFullPathInTitleBar(nullptr),
      fShowSelectionWhenInactive(nullptr), fTransparentSelection(nullptr),
      fSortFolderNamesFirst(nullptr), fSingleWindowBrowse(nullptr), fShowNavigator(nullptr),
      fRecentApplicationsCount(nullptr), fRecentDocumentsCount(nullptr),
      fRecentFoldersCount(nullptr), fTimeFormatSeparator(nullptr), fDateOrderFormat(nullptr),
      f24HrClock(nullptr), fShowVolumeSpaceBar(nullptr), fUsedSpaceColor(nullptr),
      fFreeSpaceColor(nullptr), fWarningSpaceColor(nullptr), fDontMoveFilesToTrash(nullptr),
      fAskBeforeDeleteFile(nullptr), fTransparentSelectionColor(nullptr), fShowHomeButton(nullptr),
      fHomeButtonDirectory(nullptr), fHelmButtons(nullptr), fHelmModel(nullptr),
      fHelmShowGoButton(nullptr), fHelmShowHistoryButton(nullptr), fHelmShowLogoButton(nullptr)
{
}

// When this returns, _Load has finished, whichever thread ran it, so the caller may follow the
// value pointers. Nothing called from _Load may make an OrchardSettings: that would enter the same
// once_flag again and deadlock.
void TOrchardState::LoadSettingsIfNeeded()
{
	std::call_once(fLoadOnce, [this]() { _Load(); });
}

// Runs in three steps whose order matters: register every setting with its default, read the file,
// then raise fLoaded. A new setting needs a pointer member, a null in the constructor, a line here
// and its accessors.
void TOrchardState::_Load()
{
	// Held until the end of the load. std::mutex is not recursive, so code reached from here must
	// not use the _Get and _Set helpers, which take the same lock.
	std::lock_guard<std::mutex> lock(fValueLock);

	// Errors of numbers and strings are the empty text: any bad value is
	// reported with its line and dropped.
	auto boolean = [this](const char* name, bool value) {
		// Add hands the object to the list of handlers, which owns it. The pointer returned here
		// is only for direct access and must not be deleted.
		auto* setting = new BooleanValueSetting(name, value);
		Add(setting);
		return setting;
	};
	auto scalar = [this](const char* name, int32 value) {
		auto* setting = new ScalarValueSetting(name, value, "", "");
		Add(setting);
		return setting;
	};
	auto hex = [this](const char* name, uint32 value) {
		// The defaults are written as unsigned hex because a colour such as 0xc000cb00 is too
		// large for a positive int32. The cast keeps the bits, and ValueToColor turns them back to
		// unsigned before splitting them.
		auto* setting = new HexScalarValueSetting(name, static_cast<int32>(value), "", "");
		Add(setting);
		return setting;
	};
	auto string = [this](const char* name, const char* value) {
		auto* setting = new StringValueSetting(name, value, "", "");
		Add(setting);
		return setting;
	};

	// Stands for "/boot/home": the user's home folder on this system.
	fDefaultHomeDirectory = HomeDirectory();

	// The order of these calls is the order of the settings in the file, and the quoted names are
	// the keys there. Renaming one means that a value saved under the old name no longer reaches
	// its setting.
	fShowDisksIcon = boolean("ShowDisksIcon", false);
	fMountVolumesOntoDesktop = boolean("MountVolumesOntoDesktop", true);
	fMountSharedVolumesOntoDesktop = boolean("MountSharedVolumesOntoDesktop", false);
	fIntegrateNonBootOpalDesktops = boolean("IntegrateNonBootOpalDesktops", true);
	fIntegrateAllNonBootDesktops = boolean("IntegrateAllNonBootDesktops", false);
	fDesktopFilePanelRoot = boolean("DesktopFilePanelRoot", true);
	fShowFullPathInTitleBar = boolean("ShowFullPathInTitleBar", false);
	fShowSelectionWhenInactive = boolean("ShowSelectionWhenInactive", true);
	fTransparentSelection = boolean("TransparentSelection", false);
	fSortFolderNamesFirst = boolean("SortFolderNamesFirst", true);
	fSingleWindowBrowse = boolean("SingleWindowBrowse", true);
	fShowNavigator = boolean("ShowNavigator", true);
	fRecentApplicationsCount = scalar("RecentApplications", 10);
	fRecentDocumentsCount = scalar("RecentDocuments", 10);
	fRecentFoldersCount = scalar("RecentFolders", 10);
	// The two format settings are kept as plain enum numbers, here 3 for the slash and 2 below for
	// kMDYFormat. Renumbering either enum would change the meaning of files already saved.
	fTimeFormatSeparator = scalar("TimeFormatSeparator", kSlashSeparator);
	fDateOrderFormat = scalar("DateOrderFormat", kMDYFormat);
	f24HrClock = boolean("24HrClock", false);
	fShowVolumeSpaceBar = boolean("ShowVolumeSpaceBar", false);
	// Packed as 0xAARRGGBB: alpha 0xc0 is 192, red 0, green 0xcb is 203 and blue 0. The alpha
	// equals kDefaultAlpha, so a default colour looks the same as one set with alpha 0.
	fUsedSpaceColor = hex("UsedSpaceColor", 0xc000cb00);
	fFreeSpaceColor = hex("FreeSpaceColor", 0xc0ffffff);
	fWarningSpaceColor = hex("WarningSpaceColor", 0xc0cb0000);
	fDontMoveFilesToTrash = boolean("DontMoveFilesToTrash", false);
	fAskBeforeDeleteFile = boolean("AskBeforeDeleteFile", true);
	// Alpha, red and green are 0x50, or 80, and blue is 0x5f, or 95. This alpha differs from the
	// 90 that SetTransparentSelectionColor puts in for 0.
	fTransparentSelectionColor = hex("TransparentSelectionColor", 0x5050505f);
	fShowHomeButton = boolean("ShowHomeButton", false);
	// The text comes from a member rather than a temporary, so the pointer passed here stays valid
	// after this function returns.
	fHomeButtonDirectory = string("HomeButtonDirectory", fDefaultHomeDirectory.String());
	fHelmButtons = string("HelmButtons", "01,02,03,00,07,08,09,00,04,05,06");
	fHelmModel = scalar("HelmModel", 1);
	fHelmShowGoButton = boolean("HelmShowGoButton", true);
	fHelmShowHistoryButton = boolean("HelmShowHistoryButton", true);
	fHelmShowLogoButton = boolean("HelmShowLogoButton", true);

	// Must follow the registrations above: the file's lines can only be given to settings that are
	// already in the list.
	TryReadingSettings();

	// Raised last, so a thread that sees true in SaveSettings also sees the finished values.
	fLoaded = true;
}

// Returns Y_NO_INIT without touching the file when nothing has been loaded, which keeps an empty
// store from replacing the user's saved settings. Otherwise the lock is held during the whole
// write, so the file shows one moment's values, and accessors on other threads wait for it.
status_t TOrchardState::SaveSettings(bool onlyIfNonDefault)
{
	if (!fLoaded)
		return Y_NO_INIT;
	std::lock_guard<std::mutex> lock(fValueLock);
	// The class name is needed: without it this method would call itself and block on the lock it
	// already holds.
	return Settings::SaveSettings(onlyIfNonDefault);
}

// Packs a colour into 0xAARRGGBB. Green 203 with red, blue and alpha 0 gives 0xc000cb00, as the
// alpha becomes 192. The result is negative as an int32 whenever alpha is 128 or more, so it must
// be treated as bits and not compared as a number.
int32 TOrchardState::ColorToValue(rgb_color color)
{
	// Alpha 0 means "not given", so a fully transparent colour cannot be stored. Keeping alpha as
	// uint32 lets the shift by 24 reach the top bit without overflowing a signed int.
	uint32 alpha = color.alpha != 0 ? color.alpha : kDefaultAlpha;
	return static_cast<int32>(alpha << 24 | static_cast<uint32>(color.red) << 16 |
	                          static_cast<uint32>(color.green) << 8 | color.blue);
}

// The reverse of ColorToValue. Each cast to uint8 keeps the low eight bits after the shift:
// 0xc000cb00 shifted right by 8 is 0x00c000cb, which leaves 0xcb, or 203, for green.
rgb_color TOrchardState::ValueToColor(int32 value)
{
	uint32 bits = static_cast<uint32>(value);
	rgb_color color;
	color.red = static_cast<uint8>(bits >> 16);
	color.green = static_cast<uint8>(bits >> 8);
	color.blue = static_cast<uint8>(bits);
	color.alpha = static_cast<uint8>(bits >> 24);
	// Covers values that did not pass through ColorToValue, such as a colour written in the file
	// without its alpha digits: 0x00cb00 reads as green with alpha 192.
	if (color.alpha == 0)
		color.alpha = kDefaultAlpha;
	return color;
}

// #pragma mark - OrchardSettings

OrchardSettings::OrchardSettings()
{
	gOrchardState.LoadSettingsIfNeeded();
}

// Setting a value and saving are separate locked steps, so the file may also hold changes that
// other threads made in between.
status_t OrchardSettings::SaveSettings(bool onlyIfNonDefault)
{
	return gOrchardState.SaveSettings(onlyIfNonDefault);
}

// The type of the member pointer picks the overload, so an accessor cannot reach a setting of one
// kind through the helper of another.
bool OrchardSettings::_Get(BooleanValueSetting* TOrchardState::*setting) const
{
	std::lock_guard<std::mutex> lock(gOrchardState.fValueLock);
	return (gOrchardState.*setting)->Value();
}

void OrchardSettings::_Set(BooleanValueSetting* TOrchardState::*setting, bool value)
{
	std::lock_guard<std::mutex> lock(gOrchardState.fValueLock);
	(gOrchardState.*setting)->SetValue(value);
}

int32 OrchardSettings::_Get(ScalarValueSetting* TOrchardState::*setting) const
{
	std::lock_guard<std::mutex> lock(gOrchardState.fValueLock);
	return (gOrchardState.*setting)->Value();
}

void OrchardSettings::_Set(ScalarValueSetting* TOrchardState::*setting, int32 value)
{
	std::lock_guard<std::mutex> lock(gOrchardState.fValueLock);
	(gOrchardState.*setting)->ValueChanged(value);
}

// Unpacks the stored number, while the matching _Set takes a number already packed. Colour setters
// therefore call ColorToValue themselves.
rgb_color OrchardSettings::_Get(HexScalarValueSetting* TOrchardState::*setting) const
{
	std::lock_guard<std::mutex> lock(gOrchardState.fValueLock);
	return TOrchardState::ValueToColor((gOrchardState.*setting)->Value());
}

void OrchardSettings::_Set(HexScalarValueSetting* TOrchardState::*setting, int32 value)
{
	std::lock_guard<std::mutex> lock(gOrchardState.fValueLock);
	(gOrchardState.*setting)->ValueChanged(value);
}

YString OrchardSettings::_Get(StringValueSetting* TOrchardState::*setting) const
{
	std::lock_guard<std::mutex> lock(gOrchardState.fValueLock);
	// The copy is made before the lock is released, because a setter on another thread may replace
	// the text right afterwards.
	return YString((gOrchardState.*setting)->Value());
}

void OrchardSettings::_Set(StringValueSetting* TOrchardState::*setting, const char* value)
{
	std::lock_guard<std::mutex> lock(gOrchardState.fValueLock);
	(gOrchardState.*setting)->ValueChanged(value);
}

bool OrchardSettings::ShowDisksIcon() const
{
	return _Get(&TOrchardState::fShowDisksIcon);
}

void OrchardSettings::SetShowDisksIcon(bool enabled)
{
	_Set(&TOrchardState::fShowDisksIcon, enabled);
}

bool OrchardSettings::MountVolumesOntoDesktop() const
{
	return _Get(&TOrchardState::fMountVolumesOntoDesktop);
}

void OrchardSettings::SetMountVolumesOntoDesktop(bool enabled)
{
	_Set(&TOrchardState::fMountVolumesOntoDesktop, enabled);
}

bool OrchardSettings::MountSharedVolumesOntoDesktop() const
{
	return _Get(&TOrchardState::fMountSharedVolumesOntoDesktop);
}

void OrchardSettings::SetMountSharedVolumesOntoDesktop(bool enabled)
{
	_Set(&TOrchardState::fMountSharedVolumesOntoDesktop, enabled);
}

bool OrchardSettings::IntegrateNonBootOpalDesktops() const
{
	return _Get(&TOrchardState::fIntegrateNonBootOpalDesktops);
}

void OrchardSettings::SetIntegrateNonBootOpalDesktops(bool enabled)
{
	_Set(&TOrchardState::fIntegrateNonBootOpalDesktops, enabled);
}

bool OrchardSettings::IntegrateAllNonBootDesktops() const
{
	return _Get(&TOrchardState::fIntegrateAllNonBootDesktops);
}

bool OrchardSettings::DesktopFilePanelRoot() const
{
	return _Get(&TOrchardState::fDesktopFilePanelRoot);
}

void OrchardSettings::SetDesktopFilePanelRoot(bool enabled)
{
	_Set(&TOrchardState::fDesktopFilePanelRoot, enabled);
}

bool OrchardSettings::ShowFullPathInTitleBar() const
{
	return _Get(&TOrchardState::fShowFullPathInTitleBar);
}

void OrchardSettings::SetShowFullPathInTitleBar(bool enabled)
{
	_Set(&TOrchardState::fShowFullPathInTitleBar, enabled);
}

bool OrchardSettings::ShowSelectionWhenInactive() const
{
	return _Get(&TOrchardState::fShowSelectionWhenInactive);
}

void OrchardSettings::SetShowSelectionWhenInactive(bool enabled)
{
	_Set(&TOrchardState::fShowSelectionWhenInactive, enabled);
}

bool OrchardSettings::TransparentSelection() const
{
	return _Get(&TOrchardState::fTransparentSelection);
}

void OrchardSettings::SetTransparentSelection(bool enabled)
{
	_Set(&TOrchardState::fTransparentSelection, enabled);
}

bool OrchardSettings::SortFolderNamesFirst() const
{
	return _Get(&TOrchardState::fSortFolderNamesFirst);
}

void OrchardSettings::SetSortFolderNamesFirst(bool enabled)
{
	_Set(&TOrchardState::fSortFolderNamesFirst, enabled);
	// The name column reads it once, then follows the views' command.
}

bool OrchardSettings::SingleWindowBrowse() const
{
	return _Get(&TOrchardState::fSingleWindowBrowse);
}

void OrchardSettings::SetSingleWindowBrowse(bool enabled)
{
	_Set(&TOrchardState::fSingleWindowBrowse, enabled);
}

bool OrchardSettings::ShowNavigator() const
{
	return _Get(&TOrchardState::fShowNavigator);
}

void OrchardSettings::SetShowNavigator(bool enabled)
{
	_Set(&TOrchardState::fShowNavigator, enabled);
}

void OrchardSettings::RecentCounts(int32* applications, int32* documents, int32* folders) const
{
	// One lock covers the three reads, so the counts belong to the same moment. The values are
	// read directly because _Get would try to take this lock again and deadlock.
	std::lock_guard<std::mutex> lock(gOrchardState.fValueLock);
	if (applications != nullptr)
		*applications = gOrchardState.fRecentApplicationsCount->Value();
	if (documents != nullptr)
		*documents = gOrchardState.fRecentDocumentsCount->Value();
	if (folders != nullptr)
		*folders = gOrchardState.fRecentFoldersCount->Value();
}

// The count is stored as given, with no limits applied here; the same holds for documents and
// folders.
void OrchardSettings::SetRecentApplicationsCount(int32 count)
{
	_Set(&TOrchardState::fRecentApplicationsCount, count);
}

void OrchardSettings::SetRecentDocumentsCount(int32 count)
{
	_Set(&TOrchardState::fRecentDocumentsCount, count);
}

void OrchardSettings::SetRecentFoldersCount(int32 count)
{
	_Set(&TOrchardState::fRecentFoldersCount, count);
}

FormatSeparator OrchardSettings::TimeFormatSeparator() const
{
	return static_cast<FormatSeparator>(_Get(&TOrchardState::fTimeFormatSeparator));
}

void OrchardSettings::SetTimeFormatSeparator(FormatSeparator separator)
{
	_Set(&TOrchardState::fTimeFormatSeparator, separator);
}

DateOrder OrchardSettings::DateOrderFormat() const
{
	return static_cast<DateOrder>(_Get(&TOrchardState::fDateOrderFormat));
}

void OrchardSettings::SetDateOrderFormat(DateOrder order)
{
	_Set(&TOrchardState::fDateOrderFormat, order);
}

bool OrchardSettings::ClockIs24Hr() const
{
	return _Get(&TOrchardState::f24HrClock);
}

void OrchardSettings::SetClockTo24Hr(bool enabled)
{
	_Set(&TOrchardState::f24HrClock, enabled);
}

bool OrchardSettings::ShowVolumeSpaceBar() const
{
	return _Get(&TOrchardState::fShowVolumeSpaceBar);
}

void OrchardSettings::SetShowVolumeSpaceBar(bool enabled)
{
	_Set(&TOrchardState::fShowVolumeSpaceBar, enabled);
}

rgb_color OrchardSettings::UsedSpaceColor() const
{
	return _Get(&TOrchardState::fUsedSpaceColor);
}

// Alpha 0 is replaced by 192 while packing, so UsedSpaceColor may return a different alpha from
// the one passed in. The other two space colours behave alike.
void OrchardSettings::SetUsedSpaceColor(rgb_color color)
{
	_Set(&TOrchardState::fUsedSpaceColor, TOrchardState::ColorToValue(color));
}

rgb_color OrchardSettings::FreeSpaceColor() const
{
	return _Get(&TOrchardState::fFreeSpaceColor);
}

void OrchardSettings::SetFreeSpaceColor(rgb_color color)
{
	_Set(&TOrchardState::fFreeSpaceColor, TOrchardState::ColorToValue(color));
}

rgb_color OrchardSettings::WarningSpaceColor() const
{
	return _Get(&TOrchardState::fWarningSpaceColor);
}

void OrchardSettings::SetWarningSpaceColor(rgb_color color)
{
	_Set(&TOrchardState::fWarningSpaceColor, TOrchardState::ColorToValue(color));
}

bool OrchardSettings::DontMoveFilesToTrash() const
{
	return _Get(&TOrchardState::fDontMoveFilesToTrash);
}

void OrchardSettings::SetDontMoveFilesToTrash(bool enabled)
{
	_Set(&TOrchardState::fDontMoveFilesToTrash, enabled);
}

bool OrchardSettings::AskBeforeDeleteFile() const
{
	return _Get(&TOrchardState::fAskBeforeDeleteFile);
}

void OrchardSettings::SetAskBeforeDeleteFile(bool enabled)
{
	_Set(&TOrchardState::fAskBeforeDeleteFile, enabled);
}

rgb_color OrchardSettings::TransparentSelectionColor() const
{
	return _Get(&TOrchardState::fTransparentSelectionColor);
}

void OrchardSettings::SetTransparentSelectionColor(rgb_color color)
{
	// Has to come before the packing: ColorToValue would turn a 0 into 192, the default for space
	// colours, instead of 90.
	if (color.alpha == 0)
		color.alpha = kSelectionAlpha;
	_Set(&TOrchardState::fTransparentSelectionColor, TOrchardState::ColorToValue(color));
}

bool OrchardSettings::ShowHomeButton() const
{
	return _Get(&TOrchardState::fShowHomeButton);
}

void OrchardSettings::SetShowHomeButton(bool enabled)
{
	_Set(&TOrchardState::fShowHomeButton, enabled);
}

YString OrchardSettings::HomeButtonDirectory() const
{
	return _Get(&TOrchardState::fHomeButtonDirectory);
}

void OrchardSettings::SetHomeButtonDirectory(const char* path)
{
	_Set(&TOrchardState::fHomeButtonDirectory, path);
}

YString OrchardSettings::HelmButtons() const
{
	return _Get(&TOrchardState::fHelmButtons);
}

// The text is stored unchecked, so the caller must keep to the form of the default, two-digit
// numbers with commas between them.
void OrchardSettings::SetHelmButtons(const char* buttons)
{
	_Set(&TOrchardState::fHelmButtons, buttons);
}

int32 OrchardSettings::HelmModel() const
{
	return _Get(&TOrchardState::fHelmModel);
}

void OrchardSettings::SetHelmModel(int32 model)
{
	_Set(&TOrchardState::fHelmModel, model);
}

// This flag and the two after it are each read under their own lock, so a caller that reads all
// three may see a change made between the reads.
bool OrchardSettings::HelmShowGoButton() const
{
	return _Get(&TOrchardState::fHelmShowGoButton);
}

void OrchardSettings::SetHelmShowGoButton(bool enabled)
{
	_Set(&TOrchardState::fHelmShowGoButton, enabled);
}

bool OrchardSettings::HelmShowHistoryButton() const
{
	return _Get(&TOrchardState::fHelmShowHistoryButton);
}

void OrchardSettings::SetHelmShowHistoryButton(bool enabled)
{
	_Set(&TOrchardState::fHelmShowHistoryButton, enabled);
}

bool OrchardSettings::HelmShowLogoButton() const
{
	return _Get(&TOrchardState::fHelmShowLogoButton);
}

void OrchardSettings::SetHelmShowLogoButton(bool enabled)
{
	_Set(&TOrchardState::fHelmShowLogoButton, enabled);
}

} // namespace YPrivate
