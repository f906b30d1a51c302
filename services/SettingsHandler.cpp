#include "services/SettingsHandler.h"

#include "support/Errors.h"

#include "app/Refs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/FindDirectory.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace YPrivate {

namespace {

const char* const kUnknownCommand = "unknown command";
const char* const kWordTooLong = "word too long";
const char* const kTooManyWords = "too many words";
const char* const kNulByte = "NUL byte";

} // namespace

// #pragma mark - ArgvParser

ArgvParser::ArgvParser(const char* path)
    : fFile(nullptr), fFileName(path), fBufferLength(0), fBufferPos(0), fArgc(0), fInWord(false),
      fSawBackslash(false), fSawEscapeInQuote(false), fEatComment(false), fInDoubleQuote(false),
      fInSingleQuote(false), fSawCarriageReturn(false), fLineNo(1), fCommandError(nullptr)
{
	fCurrentArgv[0] = nullptr;
	fFile = fopen(path, "r");
}

ArgvParser::~ArgvParser()
{
	_MakeArgvEmpty();
	if (fFile != nullptr)
		fclose(fFile);
}

status_t ArgvParser::EachArgv(const char* path, ArgvHandler handler, void* data)
{
	ArgvParser parser(path);
	return parser._EachArgv(handler, data);
}

int ArgvParser::_GetChar()
{
	if (fBufferPos >= fBufferLength) {
		if (fFile == nullptr)
			return EOF;
		fBufferLength = fread(fBuffer, 1, sizeof(fBuffer), fFile);
		fBufferPos = 0;
		if (fBufferLength == 0)
			return EOF;
	}
	return static_cast<unsigned char>(fBuffer[fBufferPos++]);
}

void ArgvParser::_Append(char c)
{
	fInWord = true;
	if (c == '\0') {
		// No value holds one: the file is damaged here.
		fCommandError = kNulByte;
		return;
	}
	if (fCurrentArgs.size() >= static_cast<size_t>(kMaxWordLength)) {
		fCommandError = kWordTooLong;
		return;
	}
	fCurrentArgs.push_back(c);
}

void ArgvParser::_CompleteWord()
{
	if (fArgc >= kMaxWords) {
		fCommandError = kTooManyWords;
	} else {
		fCurrentArgv[fArgc++] = strdup(fCurrentArgs.c_str());
		fCurrentArgv[fArgc] = nullptr;
	}
	fCurrentArgs.clear();
	fInWord = false;
}

void ArgvParser::_MakeArgvEmpty()
{
	for (int32 index = 0; index < fArgc; index++)
		free(fCurrentArgv[index]);
	fArgc = 0;
	fCurrentArgv[0] = nullptr;
	fCurrentArgs.clear();
	fInWord = false;
	fCommandError = nullptr;
}

bool ArgvParser::_SendArgv(ArgvHandler handler, void* data)
{
	// The word in progress ends the command; without one the command ends with
	// an empty word (holding a backslash still pending).
	if (!fInWord && fSawBackslash)
		_Append('\\');
	_CompleteWord();

	const char* error = fCommandError;
	if (error == nullptr)
		error = handler(fArgc, fCurrentArgv, data);
	if (error != nullptr)
		printf("File %s; Line %ld # %s\n", fFileName, static_cast<long>(fLineNo), error);
	_MakeArgvEmpty();
	return error == nullptr;
}

status_t ArgvParser::_EachArgv(ArgvHandler handler, void* data)
{
	status_t result = Y_OK;
	for (;;) {
		int ch = _GetChar();
		if (ch == EOF) {
			if (fInDoubleQuote || fInSingleQuote) {
				printf("File %s # unterminated quote at end of file\n", fFileName);
				return -1;
			}
			if (_HasCommand() && !_SendArgv(handler, data))
				result = -1;
			return result;
		}

		bool afterCarriageReturn = fSawCarriageReturn;
		fSawCarriageReturn = ch == '\r';
		if (ch == '\n' && afterCarriageReturn)
			continue; // the line ended with its "\r"

		if ((ch == '\n' || ch == '\r') && fSawEscapeInQuote) {
			// A line end that a value holds, escaped by the writer.
			_Append(static_cast<char>(ch));
			fSawEscapeInQuote = false;
			fLineNo++;
			continue;
		}
		if (ch == '\n' || ch == '\r') {
			fEatComment = false;
			if ((fInDoubleQuote || fInSingleQuote) && !fSawBackslash) {
				// The command is lost; the next line is read afresh.
				printf("File %s ; Line %ld # unterminated quote\n", fFileName,
				       static_cast<long>(fLineNo));
				result = -1;
				fInDoubleQuote = fInSingleQuote = fSawEscapeInQuote = false;
				_MakeArgvEmpty();
				fLineNo++;
				continue;
			}
			if (fSawBackslash) {
				// The command goes on in the next line.
				fSawBackslash = false;
				fLineNo++;
				continue;
			}
			if (_HasCommand() && !_SendArgv(handler, data))
				result = -1;
			fLineNo++;
			continue;
		}

		if (fEatComment)
			continue;

		if (fSawBackslash) {
			// Outside quotes a backslash takes away the next character's meaning
			// and both stay in the word.
			_Append('\\');
			_Append(static_cast<char>(ch));
			fSawBackslash = false;
			continue;
		}
		if (fSawEscapeInQuote) {
			// Inside double quotes \", \\ and a backslash before a line end give
			// the character itself, so that any value written between double
			// quotes reads back as it was.
			if (ch != '"' && ch != '\\')
				_Append('\\');
			_Append(static_cast<char>(ch));
			fSawEscapeInQuote = false;
			continue;
		}

		if (!fInDoubleQuote && !fInSingleQuote) {
			if (ch == ' ' || ch == '\t') {
				if (fInWord)
					_CompleteWord();
				continue;
			}
			if (ch == '#') {
				fEatComment = true;
				continue;
			}
			if (ch == ';') {
				if (_HasCommand() && !_SendArgv(handler, data))
					result = -1;
				continue;
			}
			if (ch == '\\') {
				fSawBackslash = true;
				continue;
			}
		}
		if (ch == '"' && !fInSingleQuote) {
			fInDoubleQuote = !fInDoubleQuote;
			continue;
		}
		if (ch == '\'' && !fInDoubleQuote) {
			fInSingleQuote = !fInSingleQuote;
			continue;
		}
		if (ch == '\\' && fInDoubleQuote) {
			fSawEscapeInQuote = true;
			continue;
		}
		_Append(static_cast<char>(ch));
	}
}

// #pragma mark - SettingsArgvDispatcher

SettingsArgvDispatcher::SettingsArgvDispatcher(const char* name) : fName(name) {}

SettingsArgvDispatcher::~SettingsArgvDispatcher() {}

void SettingsArgvDispatcher::SaveSettings(Settings* settings, bool onlyIfNonDefault)
{
	if (onlyIfNonDefault && !NeedsSaving())
		return;
	settings->Write("%s ", fName);
	SaveSettingValue(settings);
	settings->Write("\n");
}

bool SettingsArgvDispatcher::HandleRectValue(YRect& rect, const char* const* argv, bool printError)
{
	static const char* const kMissing[] = {"rect left expected", "rect top expected",
	                                       "rect right expected", "rect bottom expected"};
	float coordinates[4];
	for (int32 index = 0; index < 4; index++) {
		long value = 0;
		if (argv[index] != nullptr) {
			errno = 0;
			value = strtol(argv[index], nullptr, 10);
		}
		if (argv[index] == nullptr || errno != 0 || value < Y_INT32_MIN || value > Y_INT32_MAX) {
			if (printError)
				printf("%s\n", kMissing[index]);
			return false;
		}
		coordinates[index] = static_cast<float>(value);
	}
	rect.Set(coordinates[0], coordinates[1], coordinates[2], coordinates[3]);
	return true;
}

namespace {

// A coordinate as the int32 it is written as. A float as large as 2^31 (which
// is what int32's largest value becomes as a float) would not fit.
int32 CoordinateValue(float coordinate)
{
	if (std::isnan(coordinate))
		return 0;
	if (coordinate >= 2147483648.0f)
		return Y_INT32_MAX;
	if (coordinate <= -2147483648.0f)
		return Y_INT32_MIN;
	return static_cast<int32>(coordinate);
}

} // namespace

void SettingsArgvDispatcher::WriteRectValue(Settings* settings, YRect rect)
{
	settings->Write("%ld %ld %ld %ld", static_cast<long>(CoordinateValue(rect.left)),
	                static_cast<long>(CoordinateValue(rect.top)),
	                static_cast<long>(CoordinateValue(rect.right)),
	                static_cast<long>(CoordinateValue(rect.bottom)));
}

// #pragma mark - Settings

Settings::Settings(const char* fileName, const char* settingsDirName)
    : fFileName(fileName), fSettingsDir(settingsDirName), fList(30, true),
      fCurrentSettings(nullptr), fWriteStatus(Y_OK)
{
}

Settings::~Settings() {}

bool Settings::Add(SettingsArgvDispatcher* handler)
{
	if (handler == nullptr || Find(handler->Name()) != nullptr)
		return false;
	return fList.AddItem(handler);
}

SettingsArgvDispatcher* Settings::Find(const char* keyword) const
{
	int32 count = fList.CountItems();
	for (int32 index = 0; index < count; index++) {
		SettingsArgvDispatcher* handler = fList.ItemAt(index);
		if (strcmp(handler->Name(), keyword) == 0)
			return handler;
	}
	return nullptr;
}

const char* Settings::_ParseUserSettings(int argc, const char* const* argv, void* castToThis)
{
	if (argc == 0)
		return nullptr;
	SettingsArgvDispatcher* handler = static_cast<Settings*>(castToThis)->Find(argv[0]);
	if (handler == nullptr)
		return kUnknownCommand;
	return handler->Handle(argv);
}

status_t Settings::_GetDirectory(YString* path) const
{
	char buffer[Y_PATH_NAME_LENGTH];
	status_t status = find_directory(Y_USER_SETTINGS_DIRECTORY, -1, false, buffer, sizeof(buffer));
	if (status != Y_OK)
		return status;
	path->SetTo(buffer);
	path->Append("/");
	path->Append(fSettingsDir);
	return Y_OK;
}

status_t Settings::GetPath(YString* path) const
{
	status_t status = _GetDirectory(path);
	if (status != Y_OK)
		return status;
	path->Append("/");
	path->Append(fFileName);
	return Y_OK;
}

status_t Settings::TryReadingSettings()
{
	YString path;
	status_t status = GetPath(&path);
	if (status != Y_OK)
		return status;
	return ArgvParser::EachArgv(path.String(), &_ParseUserSettings, this);
}

namespace {

// The temporary file of a save is ".<file>.<pid>.tmp" in the file's folder.
YString TemporaryName(const char* fileName, pid_t pid)
{
	YString name;
	name.SetToFormat(".%s.%ld.tmp", fileName, static_cast<long>(pid));
	return name;
}

// The saving process of a temporary file of ours, or -1 for any other name.
pid_t TemporaryOwner(const char* name, const char* fileName)
{
	size_t fileLength = strlen(fileName);
	if (name[0] != '.' || strncmp(name + 1, fileName, fileLength) != 0 ||
	    name[1 + fileLength] != '.')
		return -1;
	const char* digits = name + fileLength + 2;
	if (*digits < '1' || *digits > '9')
		return -1;
	char* end = nullptr;
	errno = 0;
	long pid = strtol(digits, &end, 10);
	if (errno != 0 || pid <= 0 || pid > INT32_MAX || strcmp(end, ".tmp") != 0)
		return -1;
	return static_cast<pid_t>(pid);
}

// Removes the temporary files that saves of this file left when their process
// was killed: only files of that exact name, plain files of this user, and
// only when their process is gone (a running save of another process of the
// program keeps its own).
void RemoveStaleTemporaries(const char* directory, const char* fileName)
{
	YDirectory folder(directory);
	if (folder.InitCheck() != Y_OK)
		return;
	const pid_t self = getpid();
	entry_ref ref;
	while (folder.GetNextRef(&ref) == Y_OK) {
		pid_t owner = TemporaryOwner(ref.name, fileName);
		if (owner < 0 || owner == self)
			continue;
		YString path(directory);
		path << "/" << ref.name;
		struct stat info;
		if (lstat(path.String(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
			continue;
		if (kill(owner, 0) == 0 || errno != ESRCH)
			continue;
		unlink(path.String());
	}
}

} // namespace

status_t Settings::SaveSettings(bool onlyIfNonDefault)
{
	YString directory;
	status_t status = _GetDirectory(&directory);
	if (status != Y_OK)
		return status;
	status = create_directory(directory.String(), 0777);
	if (status != Y_OK)
		return status;
	RemoveStaleTemporaries(directory.String(), fFileName);

	YString path(directory);
	path << "/" << fFileName;
	YString temporary(directory);
	temporary << "/" << TemporaryName(fFileName, getpid());

	// The new file is made unreadable to others and then given the old file's
	// permissions, so that a private file never stands open, even for a moment.
	// A leftover of this process id is of a process long gone.
	struct stat old;
	bool hadOld = stat(path.String(), &old) == 0 && S_ISREG(old.st_mode);
	unlink(temporary.String());
	int fd = open(temporary.String(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
	              hadOld ? 0600 : 0666);
	if (fd < 0)
		return Y_ERROR;
	if (hadOld && fchmod(fd, old.st_mode & 0777) != 0) {
		close(fd);
		unlink(temporary.String());
		return Y_ERROR;
	}
	fCurrentSettings = fdopen(fd, "w");
	if (fCurrentSettings == nullptr) {
		close(fd);
		unlink(temporary.String());
		return Y_NO_MEMORY;
	}

	fWriteStatus = Y_OK;
	int32 count = fList.CountItems();
	for (int32 index = 0; index < count; index++)
		fList.ItemAt(index)->SaveSettings(this, onlyIfNonDefault);

	// Only a file that is whole on the disk replaces the old one.
	if (fflush(fCurrentSettings) != 0 || fsync(fileno(fCurrentSettings)) != 0)
		fWriteStatus = Y_IO_ERROR;
	if (fclose(fCurrentSettings) != 0 && fWriteStatus == Y_OK)
		fWriteStatus = Y_IO_ERROR;
	fCurrentSettings = nullptr;
	if (fWriteStatus == Y_OK && rename(temporary.String(), path.String()) != 0)
		fWriteStatus = Y_ERROR;
	if (fWriteStatus != Y_OK)
		unlink(temporary.String());
	return fWriteStatus;
}

void Settings::Write(const char* format, ...)
{
	if (fCurrentSettings == nullptr)
		return;

	char buffer[2048];
	va_list args;
	va_start(args, format);
	int length = vsnprintf(buffer, sizeof(buffer), format, args);
	va_end(args);
	if (length < 0) {
		fWriteStatus = Y_BAD_VALUE;
		return;
	}

	const char* text = buffer;
	char* large = nullptr;
	if (static_cast<size_t>(length) >= sizeof(buffer)) {
		// A long value is written whole, not cut.
		large = static_cast<char*>(malloc(length + 1));
		if (large == nullptr) {
			fWriteStatus = Y_NO_MEMORY;
			return;
		}
		va_start(args, format);
		vsnprintf(large, length + 1, format, args);
		va_end(args);
		text = large;
	}
	if (fwrite(text, 1, length, fCurrentSettings) != static_cast<size_t>(length))
		fWriteStatus = Y_IO_ERROR;
	free(large);
}

} // namespace YPrivate
