#include "services/SettingsHandler.h"

#include "support/Errors.h"

#include "storage/Entry.h"
#include "storage/FindDirectory.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace YPrivate {

namespace {

const char* const kUnknownCommand = "unknown command";
const char* const kWordTooLong = "word too long";
const char* const kTooManyWords = "too many words";

} // namespace

// #pragma mark - ArgvParser

ArgvParser::ArgvParser(const char* path)
    : fFile(nullptr), fFileName(path), fBufferPos(-1), fArgc(0), fCurrentArgsPos(-1),
      fSawBackslash(false), fSawEscapeInQuote(false), fEatComment(false), fInDoubleQuote(false),
      fInSingleQuote(false), fLineNo(0), fCommandError(nullptr)
{
	fBuffer[0] = '\0';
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
	if (fBufferPos < 0 || fBuffer[fBufferPos] == '\0') {
		if (fFile == nullptr || fgets(fBuffer, sizeof(fBuffer), fFile) == nullptr)
			return EOF;
		fBufferPos = 0;
	}
	return static_cast<unsigned char>(fBuffer[fBufferPos++]);
}

void ArgvParser::_Append(char c)
{
	if (fCurrentArgsPos + 1 >= kMaxWordLength) {
		fCommandError = kWordTooLong;
		return;
	}
	fCurrentArgs[++fCurrentArgsPos] = c;
}

void ArgvParser::_CompleteWord()
{
	if (fArgc >= kMaxWords) {
		fCommandError = kTooManyWords;
		fCurrentArgsPos = -1;
		return;
	}
	fCurrentArgs[fCurrentArgsPos + 1] = '\0';
	fCurrentArgv[fArgc++] = strdup(fCurrentArgs);
	fCurrentArgv[fArgc] = nullptr;
	fCurrentArgsPos = -1;
}

void ArgvParser::_MakeArgvEmpty()
{
	for (int32 index = 0; index < fArgc; index++)
		free(fCurrentArgv[index]);
	fArgc = 0;
	fCurrentArgv[0] = nullptr;
	fCurrentArgsPos = -1;
	fCommandError = nullptr;
}

bool ArgvParser::_SendArgv(ArgvHandler handler, void* data)
{
	// The word in progress ends the command; without one the command ends with
	// an empty word (holding a backslash still pending).
	if (fCurrentArgsPos < 0 && fSawBackslash)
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
			fLineNo++;
			if (fSawBackslash) {
				// The command goes on in the next line.
				fSawBackslash = false;
				continue;
			}
			if (_HasCommand() && !_SendArgv(handler, data))
				result = -1;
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
			// Inside double quotes \" and \\ give the character itself, so that
			// any value written between double quotes reads back as it was.
			if (ch != '"' && ch != '\\')
				_Append('\\');
			_Append(static_cast<char>(ch));
			fSawEscapeInQuote = false;
			continue;
		}

		if (!fInDoubleQuote && !fInSingleQuote) {
			if (ch == ' ' || ch == '\t') {
				if (fCurrentArgsPos >= 0)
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
	float* const coordinates[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
	for (int32 index = 0; index < 4; index++) {
		if (argv[index] == nullptr) {
			if (printError)
				printf("%s\n", kMissing[index]);
			return false;
		}
		*coordinates[index] = static_cast<float>(strtol(argv[index], nullptr, 10));
	}
	return true;
}

void SettingsArgvDispatcher::WriteRectValue(Settings* settings, YRect rect)
{
	settings->Write("%d %d %d %d", static_cast<int>(rect.left), static_cast<int>(rect.top),
	                static_cast<int>(rect.right), static_cast<int>(rect.bottom));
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

status_t Settings::SaveSettings(bool onlyIfNonDefault)
{
	YString directory;
	status_t status = _GetDirectory(&directory);
	if (status != Y_OK)
		return status;
	status = create_directory(directory.String(), 0777);
	if (status != Y_OK)
		return status;

	YString path(directory);
	path << "/" << fFileName;
	YString temporary;
	temporary.SetToFormat("%s/.%s.%ld.tmp", directory.String(), fFileName,
	                      static_cast<long>(getpid()));

	int fd = open(temporary.String(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (fd < 0)
		return Y_ERROR;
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
