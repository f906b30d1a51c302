// Fuzz target: image files as the translation kit reads them, through the
// host's readers (PNG, JPEG, BMP, GIF) and the layer's own TGA reader. Every
// input decodes or answers an error; a decoded image is within the limits and
// has every one of its pixels.
#include <QtGlobal>

#include "support/Errors.h"
#include "translation/ImageDecoding.h"

#include <cstdlib>

using namespace translation_private;

namespace {

void Check(status_t status, const DecodedImage& image)
{
	if (status != Y_OK)
		return;
	if (!ImageSizeFits(image.width, image.height) ||
	    image.pixels.size() != size_t(image.width) * size_t(image.height))
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The host's readers tell of every damaged file they see; these are meant to be.
	static const QtMessageHandler sQuiet =
	    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
	(void)sQuiet;
	DecodedImage tga;
	Check(DecodeTga(data, size, &tga), tga);
	DecodedImage host;
	Check(DecodeHostImage(data, size, &host), host);
	return 0;
}
