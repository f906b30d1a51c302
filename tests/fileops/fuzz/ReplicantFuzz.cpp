// Fuzz target: the instantiation of the progress window's panel from an
// archive, which comes from another process's drop or a shelf's file. The
// input is taken as a flattened message, made as a shelf makes it and as any
// caller of the archive functions would; and its first bytes as the
// rectangles of an otherwise good archive. Whatever is made must be the
// dragger holding one container of a sane size, and it is archived again
// and deleted (which lets the next input make the one replicant again).
#include "ReplicantArchive.h"

#include "app/Archivable.h"
#include "interface/Dragger.h"
#include "interface/ReplicantArchive.h"
#include "interface/View.h"
#include "support/Errors.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool Start()
{
	interface_private::InstallAddOnCheck();
	replicant_fuzz::start_shell_application();
	return true;
}

bool sane(YRect rect)
{
	for (float edge : {rect.left, rect.top, rect.right, rect.bottom}) {
		if (!std::isfinite(edge))
			return false;
	}
	return rect.IsValid() && rect.Width() <= 4096 && rect.Height() <= 4096;
}

void make(YMessage* archive)
{
	std::unique_ptr<YArchivable> made(instantiate_object(archive));
	if (made == nullptr)
		return;
	auto* view = dynamic_cast<YView*>(made.get());
	if (view == nullptr)
		return;
	if (dynamic_cast<YDragger*>(view) != nullptr &&
	    validate_instantiation(archive, "FSStatusWindow::CustomDragger")) {
		if (view->CountChildren() != 1 || !sane(view->Frame()) ||
		    !sane(view->ChildAt(0)->Frame()) || view->ChildAt(0)->Bounds().Width() < 359)
			abort();
	}
	YMessage again;
	if (made->Archive(&again, true) != Y_OK)
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static bool sStarted = Start();
	(void)sStarted;
	YMessage archive;
	if (archive.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size)) == Y_OK) {
		YMessage prepared;
		if (interface_private::PrepareReplicantArchive(archive, &prepared) == Y_OK)
			make(&prepared);
		make(&archive);
		for (const char* name :
		     {"FSStatusWindow::CustomDragger", "FSStatusWindow::ContainerView"}) {
			instantiation_func instantiate = find_instantiation_func(name);
			if (instantiate == nullptr)
				abort();
			std::unique_ptr<YArchivable>(instantiate(&archive));
		}
	}
	float edges[8] = {};
	memcpy(edges, data, std::min(size, sizeof(edges)));
	YMessage shaped = replicant_fuzz::panel_archive(YRect(edges[0], edges[1], edges[2], edges[3]),
	                                                YRect(edges[4], edges[5], edges[6], edges[7]));
	make(&shaped);
	return 0;
}
