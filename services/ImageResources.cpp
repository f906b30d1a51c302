/*
 * Finds the resource file of the image that holds this code and serves raw resources, icons and
 * archived bitmaps from it. The constructor picks the file once, and the look-ups then read the
 * same fResources under the object's own lock. The icon and bitmap getters go through
 * LoadResource, so they take that lock only while fetching the bytes. ViewResources instead hands
 * out fResources with the lock held, until FinishResources releases it.
 */
#include "services/ImageResources.h"

#include "app/Message.h"
#include "interface/Bitmap.h"
#include "kernel/Image.h"
#include "storage/File.h"
#include "support/Autolock.h"

#include <memory>
#include <mutex>
#include <string>

namespace YPrivate {

namespace {

// The range is half open: with start 100 and size 50, address 149 is inside and 150 is not. A null
// start matches nothing.
bool Contains(const void* start, int32 size, const void* address)
{
	const char* begin = static_cast<const char*>(start);
	const char* at = static_cast<const char*>(address);
	return begin != nullptr && at >= begin && at < begin + size;
}

std::unique_ptr<YImageResources> sResources;
std::once_flag sResourcesOnce;

} // namespace

YImageResources::YImageResources(void* addressInImage) : YLocker("orchard image resources")
{
	// The image holding the address carries the resources; where the code
	// lives in a shared library without them, the program's own image does.
	std::string containing;
	std::string program;
	image_info info;
	int32 cookie = 0;
	while (get_next_image_info(0, &cookie, &info) == Y_OK) {
		if (info.type == Y_APP_IMAGE && program.empty())
			program = info.name;
		if (containing.empty() && (Contains(info.text, info.text_size, addressInImage) ||
		                           Contains(info.data, info.data_size, addressInImage)))
			containing = info.name;
	}
	// The containing image comes first, so the program's file is opened only when that one is
	// unknown or gives no resources.
	for (const std::string& path : {containing, program}) {
		if (path.empty())
			continue;
		YFile file(path.c_str(), Y_READ_ONLY);
		if (file.InitCheck() == Y_OK && fResources.SetTo(&file) == Y_OK)
			return;
	}
}

const void* YImageResources::LoadResource(type_code type, int32 id, size_t* outSize)
{
	YAutolock lock(this);
	return fResources.LoadResource(type, id, outSize);
}

const void* YImageResources::LoadResource(type_code type, const char* name, size_t* outSize)
{
	YAutolock lock(this);
	return fResources.LoadResource(type, name, outSize);
}

status_t YImageResources::GetIconResource(int32 id, icon_size size, YBitmap* destination)
{
	size_t expected = 0;
	type_code type = 0;
	if (size == Y_LARGE_ICON) {
		type = 'ICON';
		// One byte per pixel: 32 x 32 is 1024, and 16 x 16 below is 256.
		expected = 1024;
	} else if (size == Y_MINI_ICON) {
		type = 'MICN';
		expected = 256;
	} else
		return -1;

	size_t length = 0;
	const void* data = LoadResource(type, id, &length);
	// Any other length is refused before SetBits, leaving the destination untouched.
	if (data == nullptr || length != expected)
		return -1;
	destination->SetBits(data, static_cast<int32>(length), 0, Y_CMAP8);
	return Y_OK;
}

status_t YImageResources::GetBitmapResource(type_code type, int32 id, YBitmap** out)
{
	*out = nullptr;
	size_t length = 0;
	const void* data = LoadResource(type, id, &length);
	if (data == nullptr)
		return -1;
	YMessage archive;
	status_t status =
	    archive.Unflatten(static_cast<const char*>(data), static_cast<ssize_t>(length));
	if (status != Y_OK)
		return status;
	// The unique_ptr frees a bitmap that fails InitCheck, and *out stays null on every failure.
	auto bitmap = std::make_unique<YBitmap>(&archive);
	status = bitmap->InitCheck();
	if (status != Y_OK)
		return status;
	*out = bitmap.release();
	return Y_OK;
}

// A non-null result must be given back through FinishResources, or other threads stay blocked.
YResources* YImageResources::ViewResources()
{
	return Lock() ? &fResources : nullptr;
}

const YResources* YImageResources::ViewResources() const
{
	return const_cast<YImageResources*>(this)->Lock() ? &fResources : nullptr;
}

status_t YImageResources::FinishResources(YResources* resources)
{
	// A foreign pointer, null included, returns an error and leaves the lock as it was.
	if (resources != &fResources)
		return static_cast<status_t>(0x80000005);
	Unlock();
	return Y_OK;
}

YImageResources* GetOrchardResources()
{
	// The address of the instance's own pointer lies in the image of this
	// code, whichever process has loaded it.
	std::call_once(sResourcesOnce,
	               [] { sResources = std::make_unique<YImageResources>(&sResources); });
	return sResources.get();
}

} // namespace YPrivate
