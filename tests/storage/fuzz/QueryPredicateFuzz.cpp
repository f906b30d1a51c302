// Fuzz target: the predicate language of queries. Every input must parse or
// answer an error; what parses is evaluated against an entry with a name,
// stat data and attributes of many types, and given to YQuery.
#include "storage/Query.h"
#include "storage/QueryPredicate.h"
#include "support/TypeConstants.h"

#include <cstring>
#include <string>

namespace {

class Candidate : public YPrivate::QueryCandidate
{
public:
	Candidate()
	{
		memset(&fStat, 0, sizeof(fStat));
		fStat.st_size = 12345;
		fStat.st_mtim.tv_sec = 1700000000;
		fStat.st_crtim.tv_sec = 1600000000;
	}

	const char* Name() override { return "Quarterly Report [draft].txt"; }
	const y_stat* Stat() override { return &fStat; }

	bool ReadAttribute(const std::string& name, type_code* type, std::vector<char>* data) override
	{
		// Each attribute name picks a type and a short value from its bytes.
		static const type_code kTypes[] = {Y_STRING_TYPE, Y_MIME_STRING_TYPE, Y_INT32_TYPE,
		                                   Y_INT64_TYPE,  Y_UINT64_TYPE,      Y_FLOAT_TYPE,
		                                   Y_DOUBLE_TYPE, Y_BOOL_TYPE,        Y_TIME_TYPE,
		                                   Y_RAW_TYPE,    Y_INT8_TYPE,        Y_UINT16_TYPE};
		if (name.empty() || name[0] == 'z')
			return false;
		size_t pick = static_cast<unsigned char>(name[0]) % (sizeof(kTypes) / sizeof(kTypes[0]));
		*type = kTypes[pick];
		data->assign(name.begin(), name.end());
		data->resize(name.size() % 11); // short values too, some without a NUL
		return true;
	}

private:
	y_stat fStat;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const char* text = reinterpret_cast<const char*>(data);
	std::unique_ptr<YPrivate::QueryPredicate> predicate;
	size_t errorOffset = 0;
	if (YPrivate::QueryPredicate::Parse(text, size, 1700000000, &predicate, &errorOffset) == Y_OK) {
		Candidate candidate;
		predicate->Matches(candidate);
	} else if (errorOffset > size) {
		__builtin_trap();
	}
	// The same text through the query's own interface.
	std::string terminated(text, size);
	YQuery query;
	if (query.SetPredicate(terminated.c_str()) == Y_OK) {
		YString back;
		if (query.GetPredicate(&back) != Y_OK)
			__builtin_trap();
	}
	return 0;
}
