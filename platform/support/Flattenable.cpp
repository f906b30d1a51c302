// YFlattenable's one default.
#include "support/Flattenable.h"

// Provides the destructor and a default that accepts just TypeCode() itself.
YFlattenable::~YFlattenable() = default;

bool YFlattenable::AllowsTypeCode(type_code code) const
{
	return code == TypeCode();
}
