// Describes the scripting properties a handler answers: a table of
// property_info records, each naming a property, the commands and specifier
// forms it takes and the types of its results, ended by a record whose name is
// null. ResolveSpecifier asks FindMatch whether a request is one of them;
// GetSupportedSuites adds the flattened table as "messages".
//
// Flattened form (type 'SCTD', little-endian): uint32 magic 0x31495050
// ("PPI1"), uint32 number of properties, then for each: the name and the usage
// as uint16 length + bytes, uint32 extra_data, then the commands, specifiers
// and types each as uint8 count + that many uint32, then the compound types as
// uint8 count of slots, each uint8 count of pairs of (uint16 length + name,
// uint32 type).
#pragma once

#include "support/Flattenable.h"
#include "support/SupportDefs.h"

#include <memory>
#include <string>
#include <vector>

class YMessage;

constexpr int32 Y_PROPERTY_LIST_SIZE = 10;
constexpr int32 Y_COMPOUND_TYPE_PAIRS = 5;
constexpr int32 Y_COMPOUND_TYPE_SLOTS = 3;

struct compound_type
{
	struct field_pair
	{
		const char* name;
		type_code type;
	};
	field_pair pairs[Y_COMPOUND_TYPE_PAIRS];
};

// Each list ends at its first 0 (or after 10 entries).
struct property_info
{
	const char* name;
	uint32 commands[Y_PROPERTY_LIST_SIZE];
	uint32 specifiers[Y_PROPERTY_LIST_SIZE];
	const char* usage;
	uint32 extra_data;
	uint32 types[Y_PROPERTY_LIST_SIZE];
	compound_type ctypes[Y_COMPOUND_TYPE_SLOTS];
	uint32 _reserved[10];
};

class YPropertyInfo : public YFlattenable
{
public:
	// The table stays the caller's and must outlive this object; an
	// unflattened table belongs to the object.
	explicit YPropertyInfo(const property_info* properties = nullptr);
	~YPropertyInfo() override;
	YPropertyInfo(const YPropertyInfo&) = delete;
	YPropertyInfo& operator=(const YPropertyInfo&) = delete;

	// The row that takes the message: the same property name (case-sensitive),
	// the form among its specifiers (or no specifiers listed), and, at the
	// innermost specifier (index 0), the message's command among its commands
	// (or none listed); at an outer specifier only rows without commands
	// match. -1 when none does.
	virtual int32 FindMatch(YMessage* message, int32 index, YMessage* specifier, int32 form,
	                        const char* property, void* data = nullptr) const;

	const property_info* Properties() const { return fProperties; }
	int32 CountProperties() const;
	void PrintToStream() const;

	bool IsFixedSize() const override { return false; }
	type_code TypeCode() const override;
	ssize_t FlattenedSize() const override;
	status_t Flatten(void* buffer, ssize_t size) const override;
	bool AllowsTypeCode(type_code code) const override;
	status_t Unflatten(type_code code, const void* buffer, ssize_t size) override;

private:
	struct Owned;

	const property_info* fProperties;
	std::unique_ptr<Owned> fOwned; // the strings and rows of an unflattened table
};
