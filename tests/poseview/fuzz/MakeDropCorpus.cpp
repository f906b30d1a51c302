// Writes the flattened-message inputs of the drops corpus: drops as other
// programs make them. Run once by hand when the message form changes; the
// files are kept in the repository:
//   poseview_drops_corpus_writer corpus/drops
#include "../../fuzz-driver/CorpusFile.h"
#include "poseview/DropMessage.h"

#include "app/Message.h"
#include "interface/Font.h"
#include "interface/TextView.h"
#include "support/TypeConstants.h"

#include <cstdlib>
#include <string>

using namespace YPrivate;

int main(int argc, char** argv)
{
	if (argc != 2)
		return 1;
	std::string folder = argv[1];

	// A negotiated drag with a name that would leave the folder.
	YMessage negotiated('DATA');
	negotiated.AddInt32("oz:actions", int32(kDragActionCopy));
	negotiated.AddInt32("oz:actions", int32(kDragActionMove));
	negotiated.AddString("oz:types", "application/octet-stream");
	negotiated.AddString("oz:filetypes", "text/plain");
	negotiated.AddString("oz:type_descriptions", "Plain text");
	negotiated.AddString("oz:clip_name", "../../escaped");
	YMessage originator('ORIG');
	originator.AddString("document", "letter");
	negotiated.AddMessage("oz:originator-data", &originator);
	negotiated.AddInt32("buttons", 1);
	fuzz_corpus::WriteMessage(folder, "flat-negotiated", negotiated);

	// A styled text, its runs flattened as a text view does.
	YMessage styled('DATA');
	styled.AddData(kPlainTextType, Y_MIME_TYPE, "red, bold", 9);
	text_run_array* runs = YTextView::AllocRunArray(2);
	runs->runs[0].offset = 0;
	runs->runs[1].offset = 5;
	int32 size = 0;
	void* flat = YTextView::FlattenRunArray(runs, &size);
	YTextView::FreeRunArray(runs);
	styled.AddData(kTextRunArrayType, Y_MIME_TYPE, flat, size);
	free(flat);
	styled.AddString("oz:clip_name", "/etc/passwd");
	fuzz_corpus::WriteMessage(folder, "flat-styled-text", styled);

	// A picture, as an archived bitmap.
	YMessage picture('DATA');
	YMessage bitmap('BITM');
	bitmap.AddRect("_frame", YRect(0, 0, 3, 3));
	bitmap.AddData("_data", Y_RAW_TYPE, "0123456789abcdef", 16);
	picture.AddMessage(kBitmapClippingType, &bitmap);
	fuzz_corpus::WriteMessage(folder, "flat-bitmap", picture);
	return 0;
}
