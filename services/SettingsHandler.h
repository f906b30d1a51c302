// The reader and writer of the program's text settings files: one setting per
// line, a keyword, a blank and the value. ArgvParser splits a file into
// commands of words as a shell would (quotes, backslashes, "#" comments, ";"
// and line ends); Settings owns one SettingsArgvDispatcher per keyword, hands
// each command to the one its first word names, and writes them all back.
#pragma once

#include "services/ObjectList.h"

#include "interface/Rect.h"
#include "support/Errors.h"
#include "support/String.h"
#include "support/SupportDefs.h"

#include <cstdio>

namespace YPrivate {

class Settings;

class ArgvParser
{
public:
	// Answers null to accept a command, or an error text, which is reported
	// with the line it came from.
	typedef const char* (*ArgvHandler)(int argc, const char* const* argv, void* data);

	// Hands every command of the file to the handler. A command that is refused,
	// or that the tokeniser cannot read, is reported on standard output and
	// dropped, and reading goes on with the next line, so that one bad line
	// loses no other setting. 0 when every command was read and taken, -1 when
	// any was reported. A file that cannot be opened counts as empty.
	static status_t EachArgv(const char* path, ArgvHandler handler, void* data);

	// The limits of one word (bytes) and of one command (words).
	static constexpr int32 kMaxWordLength = 1023;
	static constexpr int32 kMaxWords = 1023;

private:
	explicit ArgvParser(const char* path);
	~ArgvParser();

	status_t _EachArgv(ArgvHandler handler, void* data);
	int _GetChar();
	void _Append(char c);
	void _CompleteWord();
	bool _HasCommand() const { return fArgc > 0 || fCurrentArgsPos >= 0; }
	// Sends the command; false when it was refused or could not be read.
	bool _SendArgv(ArgvHandler handler, void* data);
	void _MakeArgvEmpty();

	FILE* fFile;
	const char* fFileName;
	char fBuffer[1024];
	int32 fBufferPos; // -1 before the first read
	int32 fArgc;
	char* fCurrentArgv[kMaxWords + 1];
	int32 fCurrentArgsPos; // the index of the word's last character, -1 for none
	char fCurrentArgs[kMaxWordLength + 1];
	bool fSawBackslash;
	bool fSawEscapeInQuote; // a backslash inside double quotes
	bool fEatComment;
	bool fInDoubleQuote;
	bool fInSingleQuote;
	int32 fLineNo;
	const char* fCommandError; // a limit the command went past
};

// The handler of one keyword.
class SettingsArgvDispatcher
{
public:
	// The name is not copied: it must outlive the dispatcher.
	explicit SettingsArgvDispatcher(const char* name);
	virtual ~SettingsArgvDispatcher();

	// Takes the command whose first word is the keyword: null, or an error text.
	virtual const char* Handle(const char* const* argv) = 0;
	// Writes the setting's line: the keyword, a blank, the value and a line end;
	// nothing when only non-default values are asked for and this is default.
	void SaveSettings(Settings* settings, bool onlyIfNonDefault);

	const char* Name() const { return fName; }

	// Reads four decimal integers (left, top, right, bottom) from the first four
	// words; false, printing what is missing when asked, when one is missing.
	bool HandleRectValue(YRect& rect, const char* const* argv, bool printError = true);

protected:
	virtual void SaveSettingValue(Settings* settings) = 0;
	virtual bool NeedsSaving() const { return true; }
	// Writes the four coordinates, cut to integers.
	void WriteRectValue(Settings* settings, YRect rect);

	const char* fName;
};

class Settings
{
public:
	// Neither name is copied. The file lies in the folder settingsDirName of the
	// user's settings folder.
	Settings(const char* fileName, const char* settingsDirName);
	virtual ~Settings();

	// Takes over the handler, unless one with the same keyword is there already
	// (then false, and the caller keeps it).
	bool Add(SettingsArgvDispatcher* handler);
	SettingsArgvDispatcher* Find(const char* keyword) const;

	// Reads the file into the handlers; see ArgvParser::EachArgv for the answer.
	status_t TryReadingSettings();
	// Writes every handler, in the order they were added (only those that differ
	// from their defaults when asked), to a new file that then replaces the old
	// one, so that a failed save leaves the old file whole. The folder is made
	// when missing.
	status_t SaveSettings(bool onlyIfNonDefault = false);
	// Writes formatted text to the file being saved.
	void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

	// The settings file's path; an error when the user's settings folder is not
	// known.
	status_t GetPath(YString* path) const;

private:
	static const char* _ParseUserSettings(int argc, const char* const* argv, void* castToThis);
	status_t _GetDirectory(YString* path) const;

	const char* fFileName;
	const char* fSettingsDir;
	YObjectList<SettingsArgvDispatcher> fList; // owned
	FILE* fCurrentSettings;                    // the file being saved, else null
	status_t fWriteStatus;                     // the first failed write of a save
};

} // namespace YPrivate
