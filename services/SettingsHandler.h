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
#include <string>

namespace YPrivate {

class Settings;

class ArgvParser
{
public:
	// Answers null to accept a command, or an error text, which is reported
	// with the line it came from.
	typedef const char* (*ArgvHandler)(int argc, const char* const* argv, void* data);

	// Hands every command of the file to the handler. A command that is refused,
	// or that the tokeniser cannot read (a word or a command past the limits, a
	// NUL byte), is reported on standard output with the number of the line it
	// ends on, and dropped; reading goes on with the next line, so that one bad
	// line loses no other setting. 0 when every command was read and taken, -1
	// when any was reported. A file that cannot be opened counts as empty.
	static status_t EachArgv(const char* path, ArgvHandler handler, void* data);

	// The limits of one word (bytes) and of one command (words). No value the
	// writer holds is longer than a word (StringValueSetting refuses one), so
	// that every file the writer writes reads back whole.
	static constexpr int32 kMaxWordLength = 65535;
	static constexpr int32 kMaxWords = 1023;

private:
	explicit ArgvParser(const char* path);
	~ArgvParser();

	status_t _EachArgv(ArgvHandler handler, void* data);
	int _GetChar();
	void _Append(char c);
	void _CompleteWord();
	bool _HasCommand() const { return fArgc > 0 || fInWord; }
	// Sends the command; false when it was refused or could not be read.
	bool _SendArgv(ArgvHandler handler, void* data);
	void _MakeArgvEmpty();

	FILE* fFile;
	const char* fFileName;
	// Read in blocks by length, not by lines: a NUL byte is a character of the
	// file like any other, not the end of what was read.
	char fBuffer[4096];
	size_t fBufferLength;
	size_t fBufferPos;
	int32 fArgc;
	char* fCurrentArgv[kMaxWords + 1];
	std::string fCurrentArgs; // the word being built
	bool fInWord;             // a word is in progress (perhaps still empty)
	bool fSawBackslash;
	bool fSawEscapeInQuote; // a backslash inside double quotes
	bool fEatComment;
	bool fInDoubleQuote;
	bool fInSingleQuote;
	bool fSawCarriageReturn;   // the last character: "\r\n" ends one line
	int32 fLineNo;             // the line being read, from 1
	const char* fCommandError; // why the command cannot be taken, if it cannot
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
	// words; false, printing what is missing when asked and leaving the rect as
	// it was, when one is missing or lies beyond the int32 range.
	bool HandleRectValue(YRect& rect, const char* const* argv, bool printError = true);

protected:
	virtual void SaveSettingValue(Settings* settings) = 0;
	virtual bool NeedsSaving() const { return true; }
	// Writes the four coordinates, cut to integers; one beyond the int32 range
	// is written as the nearest int32, one that is not a number as 0.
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
	// one, so that a failed save leaves the old file whole. The new file keeps
	// the old one's permissions. The folder is made when missing. Temporary
	// files that a save of this file killed before it ended left behind are
	// removed. The caller keeps two saves of one file from running at once.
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
