// The host's image readers (Qt's QImageReader) over data in memory.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <mutex>

#include "support/Errors.h"
#include "translation/ImageDecoding.h"

namespace translation_private {

namespace {

// The readers allocate no image larger than the layer's largest, whatever
// the environment sets (QT_IMAGEIO_MAXALLOC) or the host's default is.
void LimitAllocations()
{
	static std::once_flag sOnce;
	std::call_once(sOnce, [] { QImageReader::setAllocationLimit(int(kMaxImageBytes >> 20)); });
}

} // namespace

status_t DecodeHostImage(const uint8* data, size_t size, DecodedImage* image)
{
	QByteArray bytes =
	    QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
	QBuffer buffer(&bytes);
	if (!buffer.open(QIODevice::ReadOnly))
		return Y_ERROR;
	QImageReader reader(&buffer);
	reader.setDecideFormatFromContent(true);
	// Photographs are shown the way up their camera says.
	reader.setAutoTransform(true);
	// Only the formats the layer promises: data from anywhere meets no more
	// decoders than that (and the host's others take TGA data for theirs).
	QByteArray format = reader.format().toLower();
	if (!reader.canRead() || (format != "png" && format != "jpeg" && format != "jpg" &&
	                          format != "bmp" && format != "gif" && format != "tga"))
		return Y_NO_TRANSLATOR;
	// The size the header gives, checked before anything is decoded; a reader
	// that cannot tell it first is not trusted with the data.
	QSize declared = reader.size();
	if (!declared.isValid() || !ImageSizeFits(declared.width(), declared.height()))
		return Y_ILLEGAL_DATA;
	LimitAllocations();
	QImage decoded;
	if (!reader.read(&decoded) || decoded.isNull()) {
		return reader.error() == QImageReader::UnsupportedFormatError ? Y_NO_TRANSLATOR
		                                                              : Y_ILLEGAL_DATA;
	}
	QImage pixels = decoded.convertToFormat(QImage::Format_ARGB32);
	if (pixels.isNull())
		return Y_NO_MEMORY;
	if (!ImageSizeFits(pixels.width(), pixels.height()))
		return Y_ILLEGAL_DATA;
	image->width = pixels.width();
	image->height = pixels.height();
	image->pixels.resize(size_t(image->width) * image->height);
	for (int32 y = 0; y < image->height; y++) {
		memcpy(image->pixels.data() + size_t(y) * image->width, pixels.constScanLine(y),
		       size_t(image->width) * sizeof(uint32));
	}
	return Y_OK;
}

} // namespace translation_private
