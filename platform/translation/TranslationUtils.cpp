// Image files into bitmaps: the file read once, decoded by the host's readers
// or, for TGA, by the layer's own.
#include "translation/TranslationUtils.h"

#include <cstring>
#include <memory>
#include <vector>

#include "interface/Bitmap.h"
#include "storage/File.h"
#include "translation/ImageDecoding.h"

using namespace translation_private;

namespace {

// An image file larger than this is not read.
const off_t kMaxFileSize = off_t(512) * 1024 * 1024;

// The size is checked before the buffer is allocated, so an empty file or one over kMaxFileSize
// costs no memory.
status_t ReadFile(const char* path, std::vector<uint8>* data)
{
	YFile file(path, Y_READ_ONLY);
	status_t status = file.InitCheck();
	if (status != Y_OK)
		return status;
	off_t size = 0;
	if ((status = file.GetSize(&size)) != Y_OK)
		return status;
	if (size <= 0 || size > kMaxFileSize)
		return Y_ILLEGAL_DATA;
	data->resize(size_t(size));
	ssize_t read = file.Read(data->data(), data->size());
	if (read < 0)
		return status_t(read);
	// The buffer was zero-filled, so a short read would otherwise pass its blank tail on as file
	// content.
	if (read != size)
		return Y_ILLEGAL_DATA;
	return Y_OK;
}

} // namespace

// Any failure gives null; on success the caller owns the bitmap.
YBitmap* YTranslationUtils::GetBitmap(const char* path)
{
	if (path == nullptr)
		return nullptr;
	std::vector<uint8> data;
	if (ReadFile(path, &data) != Y_OK)
		return nullptr;
	DecodedImage image;
	status_t status = DecodeHostImage(data.data(), data.size(), &image);
	// Only data that no host reader knows goes on to the TGA reader; a damaged PNG gives
	// Y_ILLEGAL_DATA and ends here.
	if (status == Y_NO_TRANSLATOR)
		status = DecodeTga(data.data(), data.size(), &image);
	if (status != Y_OK)
		return nullptr;

	// The rectangle's edges are inclusive: a 640 by 480 image spans 0 to 639 and 0 to 479.
	auto bitmap =
	    std::make_unique<YBitmap>(YRect(0, 0, image.width - 1, image.height - 1), Y_RGBA32);
	if (bitmap->InitCheck() != Y_OK)
		return nullptr;
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	// Rows are copied singly because the bitmap's may be longer than width * 4 bytes.
	for (int32 y = 0; y < image.height; y++) {
		memcpy(bits + size_t(y) * bitmap->BytesPerRow(),
		       image.pixels.data() + size_t(y) * image.width, size_t(image.width) * sizeof(uint32));
	}
	return bitmap.release();
}
