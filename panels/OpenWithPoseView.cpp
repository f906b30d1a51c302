/*
 * Rates one application against the documents of an open request. Both relation methods walk the
 * request's refs through EachDocument and let the first document that the application supports
 * decide; later ones are not looked at. The constructor stores the request and the preferred
 * application as members, and the two methods only read them.
 */
#include "panels/OpenWithPoseView.h"

#include "services/Model.h"

#include "storage/MimeType.h"

#include <memory>

namespace YPrivate {

namespace {

// The documents' Models one by one, links followed; those that cannot be
// read are passed over. Stops when the function answers true.
template <typename Function> void EachDocument(const YMessage& documents, Function function)
{
	entry_ref ref;
	for (int32 i = 0; documents.FindRef("refs", i, &ref) == Y_OK; i++) {
		Model document(&ref, true);
		if (document.InitCheck() != Y_OK)
			continue;
		if (function(document))
			return;
	}
}

} // namespace

OpenWithPoseView::OpenWithPoseView(Model* model, YRect frame, const YMessage& documents,
                                   const entry_ref* preferredApp, uint32 resizeMask)
    : YPoseView(model, frame, kListMode, resizeMask), fDocuments(documents),
      fHasPreferredApp(preferredApp != nullptr)
{
	if (preferredApp != nullptr)
		fPreferredApp = *preferredApp;
	SetMultipleSelection(false);
	SetDragEnabled(false);
	SetSavePoseLocations(false);
}

// Only kModelSupportsType can be raised to kPreferredForType; an application that handles the
// supertype or any file keeps that relation even when it is the preferred one. Without a readable,
// supported document the answer is kHandlesNone.
int32 OpenWithPoseView::OpenWithRelation(const Model* application) const
{
	int32 relation = kHandlesNone;
	EachDocument(fDocuments, [&](const Model& document) {
		int32 support = application->SupportsMimeType(document.MimeType(), nullptr, true);
		if (support == kDoesNotSupportType)
			return false;
		if (support == kModelSupportsType && fHasPreferredApp &&
		    *application->EntryRef() == fPreferredApp)
			relation = kPreferredForType;
		else
			relation = support;
		return true;
	});
	return relation;
}

// Has to choose the document and test for the preferred application as OpenWithRelation does, so
// that text and relation agree.
void OpenWithPoseView::OpenWithRelationDescription(const Model* application,
                                                   YString* description) const
{
	description->SetTo("Does not handle file");
	EachDocument(fDocuments, [&](const Model& document) {
		int32 support = application->SupportsMimeType(document.MimeType(), nullptr, true);
		switch (support) {
		case kSuperhandlerModel:
			description->SetTo("Handles any file");
			return true;
		case kModelSupportsSupertype: {
			YString type(document.MimeType());
			// Keeps what stands before the slash: text/plain gives "Handles any text".
			int32 slash = type.FindFirst('/');
			if (slash >= 0)
				type.Truncate(slash);
			description->SetTo("Handles any ");
			description->Append(type);
			return true;
		}
		case kModelSupportsType: {
			bool preferred = fHasPreferredApp && *application->EntryRef() == fPreferredApp;
			description->SetTo(preferred ? "Preferred for " : "Handles ");
			char shortDescription[Y_MIME_TYPE_LENGTH];
			YMimeType type(document.MimeType());
			if (type.GetShortDescription(shortDescription) == Y_OK && shortDescription[0] != '\0')
				description->Append(shortDescription);
			else
				description->Append(document.MimeType());
			return true;
		}
		default:
			return false;
		}
	});
}

} // namespace YPrivate
