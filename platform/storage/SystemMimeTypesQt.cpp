/*
 * Answers MIME questions from Qt's database and hands the results back as standard strings and
 * vectors, so no Qt type reaches the callers. Every query builds its own QMimeDatabase, and text
 * crosses the border as UTF-8 in both directions through QString::fromUtf8() and the to_std()
 * overloads.
 */
#include "storage/SystemMimeTypes.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

namespace YPrivate {

namespace {

std::string to_std(const QString& text)
{
	// The byte array must be a named local, since constData() points into it while the string is
	// built.
	QByteArray utf8 = text.toUtf8();
	return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

std::vector<std::string> to_std(const QStringList& list)
{
	std::vector<std::string> result;
	for (const QString& item : list)
		result.push_back(to_std(item));
	return result;
}

} // namespace

bool system_mime_type(const std::string& name, SystemMimeType* type)
{
	QMimeDatabase database;
	QMimeType found = database.mimeTypeForName(
	    QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
	// An unknown name leaves *type untouched.
	if (!found.isValid())
		return false;
	type->name = to_std(found.name());
	type->description = to_std(found.comment());
	type->parents = to_std(found.parentMimeTypes());
	type->suffixes = to_std(found.suffixes());
	// The other fields are replaced by assignment; this list is appended to, so names from an
	// earlier use must go first.
	type->iconNames.clear();
	type->iconNames.push_back(to_std(found.iconName()));
	if (found.genericIconName() != found.iconName())
		type->iconNames.push_back(to_std(found.genericIconName()));
	return true;
}

std::vector<std::string> system_mime_types()
{
	QMimeDatabase database;
	std::vector<std::string> names;
	for (const QMimeType& type : database.allMimeTypes())
		names.push_back(to_std(type.name()));
	return names;
}

std::string system_type_for_file(const std::string& path)
{
	QMimeDatabase database;
	return to_std(
	    database
	        .mimeTypeForFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())),
	                         QMimeDatabase::MatchDefault)
	        .name());
}

std::string system_type_for_data(const void* data, size_t length)
{
	QMimeDatabase database;
	// fromRawData() copies nothing, so data must stay valid until the lookup below is done.
	QByteArray bytes =
	    QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(length));
	return to_std(database.mimeTypeForData(bytes).name());
}

std::string system_type_for_name(const std::string& name)
{
	QMimeDatabase database;
	QList<QMimeType> types = database.mimeTypesForFileName(
	    QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
	// Several types can claim one file name; the first in Qt's list is taken.
	return types.isEmpty() ? std::string() : to_std(types.first().name());
}

} // namespace YPrivate
