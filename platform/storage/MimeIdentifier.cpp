/*
 * Turns contents and names into a type by running a chain of lookups until one gives an answer.
 * The constructor loads the layer's rules and extensions into memory, and the const methods then
 * only read that state. The private helpers report no match as an empty string, which sends the
 * public methods on to the system's lookup and finally to Y_FILE_MIME_TYPE. Changes made to the
 * database after construction are not seen by an existing object.
 */
#include "storage/MimeIdentifier.h"

#include "app/Message.h"
#include "storage/HostFiles.h"
#include "storage/LayerDatabase.h"
#include "storage/Mime.h"
#include "storage/SystemMimeTypes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace YPrivate {

namespace {

// How much of a file the system's sniffing reads at least.
const size_t kMinSniffBytes = 4096;

std::string lower(std::string text)
{
	for (char& c : text)
		c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
	return text;
}

} // namespace

MimeIdentifier::MimeIdentifier() : fBytesNeeded(0)
{
	LayerDatabase& database = LayerDatabase::Default();
	std::vector<std::pair<std::string, std::vector<char>>> items;
	if (database.ListItems("sniffer_rule", &items) == Y_OK) {
		for (const auto& [type, text] : items) {
			Rule rule{type, nullptr};
			// The text is cut at the first NUL, because a stored string may include its
			// terminator; strnlen also copes with data that has none.
			std::string rule_text(text.data(), strnlen(text.data(), text.size()));
			if (SnifferRule::Parse(rule_text, &rule.rule) != Y_OK)
				continue;
			// The largest need of the loaded rules decides how much IdentifyFile reads, so one
			// read serves them all.
			fBytesNeeded = std::max(fBytesNeeded, rule.rule->BytesNeeded());
			fRules.push_back(std::move(rule));
		}
		// _ByRules returns the first match, so the order here decides the winner. The stable sort
		// keeps rules of equal priority in the order the database listed them.
		std::stable_sort(fRules.begin(), fRules.end(), [](const Rule& a, const Rule& b) {
			return a.rule->Priority() > b.rule->Priority();
		});
	}
	items.clear();
	if (database.ListItems("extensions", &items) == Y_OK) {
		for (const auto& [type, data] : items) {
			YMessage message;
			if (message.Unflatten(data.data(), static_cast<ssize_t>(data.size())) != Y_OK)
				continue;
			const char* extension;
			for (int32 i = 0; message.FindString("extensions", i, &extension) == Y_OK; i++)
				fExtensions.emplace(lower(extension), type);
		}
	}
}

MimeIdentifier::~MimeIdentifier() = default;

std::string MimeIdentifier::_ByRules(const void* data, size_t length) const
{
	for (const Rule& rule : fRules) {
		if (rule.rule->Matches(data, length))
			return rule.type;
	}
	return std::string();
}

std::string MimeIdentifier::_ByExtension(const std::string& name) const
{
	if (fExtensions.empty())
		return std::string();
	// The longest extension that fits ("tar.gz" before "gz").
	for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
		auto found = fExtensions.find(lower(name.substr(dot + 1)));
		if (found != fExtensions.end())
			return found->second;
	}
	return std::string();
}

std::string MimeIdentifier::IdentifyFile(const std::string& path) const
{
	if (!fRules.empty()) {
		// O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOCTTY keeps a
		// terminal from becoming the controlling one.
		UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
		if (fd.IsValid()) {
			std::vector<char> head(std::max(fBytesNeeded, kMinSniffBytes));
			ssize_t length = pread(fd.Get(), head.data(), head.size(), 0);
			// An empty file or a failed read gives no bytes to match, so the name decides instead.
			if (length > 0) {
				std::string type = _ByRules(head.data(), static_cast<size_t>(length));
				if (!type.empty())
					return type;
			}
		}
	}
	size_t slash = path.rfind('/');
	// Only the leaf name is searched, so a dot in a folder name, as in "/a.d/README", is not taken
	// for an extension.
	std::string type = _ByExtension(slash == std::string::npos ? path : path.substr(slash + 1));
	if (!type.empty())
		return type;
	type = system_type_for_file(path);
	return type.empty() ? std::string(Y_FILE_MIME_TYPE) : type;
}

std::string MimeIdentifier::IdentifyData(const void* data, size_t length) const
{
	std::string type = _ByRules(data, length);
	if (type.empty())
		type = system_type_for_data(data, length);
	return type.empty() ? std::string(Y_FILE_MIME_TYPE) : type;
}

std::string MimeIdentifier::IdentifyName(const std::string& name) const
{
	std::string type = _ByExtension(name);
	if (type.empty())
		type = system_type_for_name(name);
	return type.empty() ? std::string(Y_FILE_MIME_TYPE) : type;
}

} // namespace YPrivate
