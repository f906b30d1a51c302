// What a folder window remembers about its pose view: the view state (mode,
// scroll origins, sort keys) and its list-mode columns. Both are stored in
// attributes and templates in a versioned stream form, and carried in
// messages; a record that fails its key, version or value checks is refused
// as a whole so that the previous or default state stays.
#pragma once

#include "interface/Point.h"
#include "support/String.h"
#include "support/SupportDefs.h"

class YMallocIO;
class YMessage;

namespace YPrivate {

// View modes.
constexpr uint32 kIconMode = 'Ticn';
constexpr uint32 kMiniIconMode = 'Tmic';
constexpr uint32 kListMode = 'Tlst';
constexpr uint32 kNoIconsMode = 'Thic'; // shows nothing; never stored

class YColumn
{
public:
	YColumn(const char* title, float offset, float width, int32 alignment, const char* attrName,
	        uint32 attrType, bool statField, bool editable);

	// The next column record of a column set, or null when it fails a check.
	static YColumn* InstantiateFromStream(YMallocIO* stream, bool endianSwap = false);
	// The index-th column of a message, or null.
	static YColumn* InstantiateFromMessage(const YMessage& message, int32 index = 0);
	void ArchiveToStream(YMallocIO* stream) const;
	void ArchiveToMessage(YMessage& message) const;

	const char* Title() const { return fTitle.String(); }
	float Offset() const { return fOffset; }
	float Width() const { return fWidth; }
	int32 Alignment() const { return fAlignment; }
	const char* AttrName() const { return fAttrName.String(); }
	uint32 AttrHash() const { return fAttrHash; }
	uint32 AttrType() const { return fAttrType; }
	bool StatField() const { return fStatField; }
	bool Editable() const { return fEditable; }

	void SetOffset(float offset) { fOffset = offset; }
	void SetWidth(float width) { fWidth = width; }

	static constexpr int32 kColumnStateArchiveVersion = 21;

private:
	YColumn() = default;
	bool Sound() const;

	YString fTitle;
	float fOffset = 0;
	float fWidth = 0;
	int32 fAlignment = 0; // 0 left, 1 right, 2 centre
	YString fAttrName;
	uint32 fAttrHash = 0; // stored, not recomputed on reading
	uint32 fAttrType = 0;
	bool fStatField = false;
	bool fEditable = false;
};

class YViewState
{
public:
	YViewState();

	// The state of a stream or a message, or null when it fails a check.
	static YViewState* InstantiateFromStream(YMallocIO* stream, bool endianSwap = false);
	static YViewState* InstantiateFromMessage(const YMessage& message);
	void ArchiveToStream(YMallocIO* stream) const;
	void ArchiveToMessage(YMessage& message) const;

	uint32 ViewMode() const { return fViewMode; }
	uint32 LastIconMode() const { return fLastIconMode; }
	YPoint ListOrigin() const { return fListOrigin; }
	YPoint IconOrigin() const { return fIconOrigin; }
	uint32 PrimarySort() const { return fPrimarySortAttr; }
	uint32 SecondarySort() const { return fSecondarySortAttr; }
	uint32 PrimarySortType() const { return fPrimarySortType; }
	uint32 SecondarySortType() const { return fSecondarySortType; }
	bool ReverseSort() const { return fReverseSort; }
	bool StateNeedsSaving() const { return fStateNeedsSaving; }

	// Each setter that changes a value marks the state for saving.
	void SetViewMode(uint32 mode);
	void SetLastIconMode(uint32 mode);
	void SetListOrigin(YPoint origin);
	void SetIconOrigin(YPoint origin);
	void SetPrimarySort(uint32 attr);
	void SetSecondarySort(uint32 attr);
	void SetPrimarySortType(uint32 type);
	void SetSecondarySortType(uint32 type);
	void SetReverseSort(bool reverse);
	void MarkSaved() { fStateNeedsSaving = false; }

	static constexpr int32 kViewStateArchiveVersion = 10;

private:
	template <typename T> void Change(T& field, const T& value);
	bool Sound() const;

	uint32 fViewMode;
	uint32 fLastIconMode;
	YPoint fListOrigin;
	YPoint fIconOrigin;
	uint32 fPrimarySortAttr;
	uint32 fSecondarySortAttr;
	uint32 fPrimarySortType;
	uint32 fSecondarySortType;
	bool fReverseSort;
	bool fStateNeedsSaving;
};

} // namespace YPrivate
