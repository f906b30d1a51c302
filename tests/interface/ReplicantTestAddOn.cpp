// An add-on with a view class of its own, for the shelf tests: loading it
// registers the class and leaves a mark in the environment.
#include <cstdlib>

#include "app/Instantiation.h"
#include "interface/View.h"

namespace replicant_add_on {

class AddOnView : public YView
{
public:
	explicit AddOnView(YMessage* archive) : YView(archive) {}

	static YArchivable* Instantiate(YMessage* archive)
	{
		if (!validate_instantiation(archive, "replicant_add_on::AddOnView"))
			return nullptr;
		return new AddOnView(archive);
	}
};

struct Registrar
{
	Registrar()
	{
		setenv("REPLICANT_TEST_ADD_ON_LOADED", "1", 1);
		register_instantiation_func("replicant_add_on::AddOnView", AddOnView::Instantiate);
	}
} sRegistrar;

} // namespace replicant_add_on
