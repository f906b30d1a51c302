// The order of an archive's class names.
#include "interface/ArchiveClasses.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/Message.h"
#include "support/Errors.h"

namespace interface_private {

// With "YControl", "YView" in the list, adding "YButton" with base "YControl" gives "YButton",
// "YControl", "YView".
void AddArchiveClass(YMessage* into, const char* name, const char* base)
{
	std::vector<std::string> classes;
	const char* present = nullptr;
	for (int32 i = 0; into->FindString("class", i, &present) == Y_OK; i++)
		classes.push_back(present);
	if (std::find(classes.begin(), classes.end(), name) != classes.end())
		return;
	auto at = std::find(classes.begin(), classes.end(), base != nullptr ? base : "");
	if (at == classes.end())
		at = std::find(classes.begin(), classes.end(), "YView");
	classes.insert(at, name);
	// AddString appends, so to get a name into the middle the whole list is removed and written
	// again in its new order.
	into->RemoveName("class");
	for (const std::string& entry : classes)
		into->AddString("class", entry.c_str());
}

} // namespace interface_private
