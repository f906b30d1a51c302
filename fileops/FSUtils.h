// File services that the rest of the program shares: whether an entry is, or
// lies inside, one of the platform's folders; the check that runs before the
// user changes a folder the system needs; and the reading side of the
// byte-order twin rule for the program's binary attributes.
#pragma once

#include "services/ByteOrderTwins.h"
#include "storage/FindDirectory.h"
#include "support/String.h"
#include "support/SupportDefs.h"

class YEntry;
class YNode;

namespace YPrivate {

// Whether the entry is the platform's folder of that id (with a name: the
// entry of that name inside it). Links are not followed; false when the
// folder does not exist.
bool DirectoryMatches(const YEntry* entry, directory_which which);
bool DirectoryMatches(const YEntry* entry, const char* name, directory_which which);
// Whether the entry is that folder or lies anywhere inside it.
bool DirectoryMatchesOrContains(const YEntry* entry, directory_which which);
bool DirectoryMatchesOrContains(const YEntry* entry, const char* name, directory_which which);

// What a caller that checks several entries has been told so far.
enum {
	kNotConfirmed = 0,
	kConfirmedHomeOnly = 1, // the user agreed to the plain warnings
	kConfirmedAll = 2       // the user agreed with Shift held
};

// The warning given before `action` ("rename", say) is done to a folder the
// system needs: the text, with the action filled in, and whether "Do it" must
// need the Shift key (the OS and system folders). False when the entry needs
// no warning.
bool WellKnownDirectoryWarning(const YEntry* entry, const char* action, YString* warning,
                               bool* requireOverride);
// True when the change may go on: the entry needs no warning, the user agreed
// before (confirmedAlready, which may be null, keeps what the user said across
// several entries), or the user agrees now in an OverrideAlert, shown on the
// calling thread (never the display's) until answered. With dontAsk a change
// that needs a warning is refused without asking.
bool ConfirmChangeIfWellKnownDirectory(const YEntry* entry, const char* action,
                                       bool dontAsk = false, int32* confirmedAlready = nullptr);

// The type and size of whichever twin the node has, native first.
int32 GetAttrInfo(const YNode& node, const char* nativeName, const char* foreignName,
                  uint32* type = nullptr, uint32* size = nullptr);
// Reads the record of exactly `length` bytes from the native twin (unless
// skipNative), else from the foreign twin, which swapFunc then converts in
// place (ReadAttrTwin); a twin of any other size is passed over.
int32 ReadAttr(const YNode& node, const char* nativeName, const char* foreignName, uint32 type,
               off_t offset, void* buffer, size_t length, void (*swapFunc)(void*) = nullptr,
               bool skipNative = false);

} // namespace YPrivate
