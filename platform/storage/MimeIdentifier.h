// Internal: how a file's type is found. The sniffer rules of types installed
// in the layer's database come first (the highest priority that matches),
// then the file extensions recorded there, then the system's shared
// database by name and contents. One identifier reads the layer's rules once
// and can then identify many files.
#pragma once

#include "storage/SnifferRule.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace YPrivate {

class MimeIdentifier
{
public:
	MimeIdentifier();
	~MimeIdentifier();

	// "application/octet-stream" when nothing fits.
	std::string IdentifyFile(const std::string& path) const;
	std::string IdentifyData(const void* data, size_t length) const;
	std::string IdentifyName(const std::string& name) const;

private:
	std::string _ByRules(const void* data, size_t length) const;
	std::string _ByExtension(const std::string& name) const;

	struct Rule
	{
		std::string type;
		std::unique_ptr<SnifferRule> rule;
	};
	std::vector<Rule> fRules; // highest priority first
	size_t fBytesNeeded;
	std::map<std::string, std::string> fExtensions; // lower-case extension to type
};

} // namespace YPrivate
