// A regular file opened for reading and writing its data, with a position.
// A final link is followed. A folder can be opened read-only (for its
// attributes); reading it then fails.
#pragma once

#include "storage/Node.h"
#include "support/DataIO.h"

class YFile : public YNode, public YPositionIO
{
public:
	YFile();
	YFile(const entry_ref* ref, uint32 openMode);
	YFile(const YEntry* entry, uint32 openMode);
	YFile(const char* path, uint32 openMode);
	YFile(const YDirectory* folder, const char* path, uint32 openMode);
	~YFile() override;

	// openMode: Y_READ_ONLY, Y_WRITE_ONLY or Y_READ_WRITE, with
	// Y_CREATE_FILE, Y_ERASE_FILE, Y_FAIL_IF_EXISTS and Y_OPEN_AT_END.
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const YEntry* entry, uint32 openMode);
	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const YDirectory* folder, const char* path, uint32 openMode);
	void Unset();

	bool IsReadable() const;
	bool IsWritable() const;

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

private:
	friend class YDirectory;

	status_t _OpenFile(const YEntry& entry, uint32 openMode);
	status_t _Check(bool write) const;
};
