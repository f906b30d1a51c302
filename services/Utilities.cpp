#include "services/Utilities.h"

#include "services/Attributes.h"

#include "storage/File.h"
#include "support/TypeConstants.h"

namespace YPrivate {

status_t GetAppSignatureFromAttr(YFile* file, char* signature)
{
	if (file == nullptr || signature == nullptr)
		return Y_BAD_VALUE;
	signature[0] = '\0';
	ssize_t result =
	    file->ReadAttr(kAttrAppSignature, Y_MIME_STRING_TYPE, 0, signature, kMaxAppSignatureLength);
	if (result < 0)
		return static_cast<status_t>(result);
	// A signature from another disk need not be terminated.
	signature[result] = '\0';
	return Y_OK;
}

} // namespace YPrivate
