// The data of a file: in the kernel in chunks, or through the context's one
// buffer, when source and target lie on one device (a disk reads and writes
// better in long runs); through a reader (the operation's thread) and a writer
// thread that overlap, when they lie on two. Chunk sizes follow the speed
// measured, a quarter second per chunk, so that the progress record moves and
// a stop is heard soon at any speed.
#include "fileops/FSContext.h"

#include "fileops/DataFile.h"
#include "fileops/FSContextPrivate.h"

#include "services/ThreadMagic.h"

#include "kernel/OS.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace fs {

namespace {

constexpr bigtime_t kChunkTime = 250000;
constexpr bigtime_t kShrinkDelay = 2000000;
// A chunk is handed to the kernel or a thread whole: keep it well inside
// what one call takes.
constexpr uint32 kMaxChunk = 0x40000000;
// Between two devices the data passes through memory: chunks that stay in
// the processor's caches go faster than chunks of a quarter second, and
// still make the progress record move many times a second.
constexpr uint32 kMaxTwoDeviceChunk = 512 * 1024;
constexpr uint32 kFirstInKernelChunk = 8 * 1024 * 1024;

size_t round_up_to_chunk(size_t size)
{
	return (size + FSContext::kChunkGranularity - 1) / FSContext::kChunkGranularity *
	       FSContext::kChunkGranularity;
}

int64 free_memory()
{
	system_info info;
	if (get_system_info(&info) != Y_OK)
		return 0;
	return (info.max_pages - info.used_pages) * 4096;
}

bool all_zero(const char* data, size_t size)
{
	return size > 0 && data[0] == 0 && memcmp(data, data + 1, size - 1) == 0;
}

} // namespace

// What the reader and the writer of a two-device copy share. Semaphores are
// ids in a table: deleting one twice, or using one deleted, fails harmlessly.
struct FSContext::TwoDeviceCopy
{
	sem_id readerSem = -1; // free places for chunks in flight (3)
	sem_id writerSem = -1; // chunks waiting to be written
	sem_id chunkSem = -1;  // guards the chunk list
	bool sparse = false;
	// Answers to the writer's failures are asked one at a time.
	std::mutex hookLock;
	// Buffers of kMaxTwoDeviceChunk bytes the writer is done with, for the
	// reader to fill again (under chunkSem).
	std::vector<char*> spare;

	~TwoDeviceCopy()
	{
		for (char* buffer : spare)
			free(buffer);
	}
};

// #pragma mark - Buffer

char* FSContext::Buffer()
{
	if (fBuffer == nullptr)
		SetBufferSize(kFirstBufferSize);
	return fBuffer;
}

void FSContext::SetBufferSize(size_t size)
{
	if (size != 0 && size < fBufferSize && size < 32768 && fBuffer != nullptr)
		return;
	if (size == fBufferSize && fBuffer != nullptr)
		return;
	free(fBuffer);
	fBuffer = nullptr;
	fBufferSize = 0;
	if (size == 0)
		return;
	fBuffer = static_cast<char*>(malloc(size));
	if (fBuffer != nullptr)
		fBufferSize = size;
}

void FSContext::SuggestBufferSize(size_t request)
{
	request = round_up_to_chunk(request);
	if (fBufferSize < request) {
		fBufferRunStart = 0;
		size_t grown = std::max(fBufferSize * 2 - fBufferSize / 2, request);
		grown = std::min(grown, fMaxBufferSize);
		if (fBuffer == nullptr) {
			SetBufferSize(grown);
			return;
		}
		if (fBufferSize >= grown)
			return;
		// Never two thirds of the free memory in one step.
		if (static_cast<int64>(grown - fBufferSize) * 3 >= free_memory() * 2)
			return;
		SetBufferSize(grown);
		return;
	}
	bigtime_t now = system_time();
	if (fBufferRunStart != 0 && now - fBufferRunStart <= kShrinkDelay)
		return;
	if (fBufferRunStart != 0)
		SetBufferSize(std::max(fBufferSize / 2, request));
	fBufferRunStart = now;
}

void FSContext::CalculateNewChunkSize(uint32& chunk, int64 limit, bigtime_t startTime,
                                      bigtime_t now)
{
	double elapsed = static_cast<double>(now - startTime);
	double size = elapsed > 0 ? static_cast<double>(chunk) * kChunkTime / elapsed : 2.0 * chunk;
	size = std::min(size, 2.0 * chunk);
	if (static_cast<double>(limit) < size)
		size = static_cast<double>(limit) + (kChunkGranularity - 1);
	size = std::min(size, static_cast<double>(kMaxChunk));
	uint32 rounded = static_cast<uint32>(size) / kChunkGranularity * kChunkGranularity;
	chunk = std::max<uint32>(rounded, kChunkGranularity);
}

// #pragma mark - Check points

bool FSContext::DeferSkipDirectory(int32 command)
{
	if (command != kSkipDirectory || fTargetDirCreated || fTargetFileCreated)
		return false;
	fDeferredCommand = command;
	return true;
}

void FSContext::CheckCancelInCopyFile()
{
	try {
		CheckCancel();
	} catch (int32 command) {
		if (!DeferSkipDirectory(command))
			throw;
	}
}

// #pragma mark - One device

void FSContext::CopyFileInnerLoop(DataFile& source, DataFile& target, int64 size)
{
	uint32 chunk = kChunkGranularity;
	SuggestBufferSize(kChunkGranularity);
	CheckCancelInCopyFile();
	if (fSameDevice && CopyInKernel(source, target, source.LooksSparse(), chunk))
		return;
	if (fSameDevice)
		SuggestBufferSize(static_cast<size_t>(std::max<int64>(size, 0)));
	CopyBuffered(source, target, size, chunk);
}

bool FSContext::CopyInKernel(DataFile& source, DataFile& target, bool sparse, uint32& chunk)
{
	int64 limit = std::max<int64>(fInfo.mCurrentFileSize, kChunkGranularity);
	// No buffer is filled here: the first chunk is a few milliseconds of
	// the kernel's work, not a buffer's worth, and grows from there.
	chunk = std::max(chunk, kFirstInKernelChunk);
	for (;;) {
		bigtime_t start = system_time();
		CheckCancelInCopyFile();
		if (sparse) {
			// Holes stay holes: both positions move past them.
			off_t position = source.Position();
			off_t data = source.NextData(position, -1);
			if (data < 0) {
				off_t end = 0;
				source.GetSize(&end);
				off_t targetEnd = target.Position() + (end - position);
				if (end > position) {
					OperationPusher setting(kSettingFileSize, this);
					Retry([&] { return target.SetSize(targetEnd); });
				}
				return true;
			}
			if (data > position) {
				source.Seek(data, SEEK_SET);
				target.SkipHole(static_cast<size_t>(data - position));
			}
		}
		size_t length = chunk;
		if (sparse) {
			// Up to the next hole only, which the next round passes over.
			off_t position = source.Position();
			off_t hole = source.NextHole(position);
			if (hole > position)
				length = static_cast<size_t>(std::min<off_t>(length, hole - position));
		}
		ssize_t copied;
		{
			OperationPusher writing(kWritingFile, this);
			copied = target.CopyFrom(source, length);
		}
		// Not possible here, or a failure: the buffered loop goes on from
		// where this stopped and tells which side failed.
		if (copied < 0)
			return false;
		if (copied == 0)
			return true;
		fInfo.AddFileProgress(copied / 2);
		fInfo.AddFileProgress(copied / 2);
		CalculateNewChunkSize(chunk, limit, start, system_time());
	}
}

ssize_t FSContext::ReadData(DataFile& source, char* buffer, size_t size)
{
	for (;;) {
		ssize_t read = source.Read(buffer, size);
		if (read >= 0)
			return read;
		// Data is read again whatever the answer: only a command leaves.
		ErrorHandler(static_cast<status_t>(read));
	}
}

void FSContext::WriteData(DataFile& target, const char* buffer, size_t size, bool sparse)
{
	OperationPusher writing(kWritingFile, this);
	if (sparse && all_zero(buffer, size)) {
		Retry([&] { return target.SkipHole(size); });
		fInfo.AddFileProgress(static_cast<int64>(size / 2));
		return;
	}
	size_t done = 0;
	while (done < size) {
		ssize_t written = target.Write(buffer + done, size - done);
		if (written < 0) {
			ErrorHandler(static_cast<status_t>(written));
			continue;
		}
		done += static_cast<size_t>(written);
		fInfo.AddFileProgress(written / 2);
	}
}

void FSContext::CopyBuffered(DataFile& source, DataFile& target, int64 size, uint32& chunk)
{
	for (bool ended = false; !ended;) {
		SuggestBufferSize(fSameDevice ? 4 * static_cast<size_t>(chunk) : chunk);
		if (fBufferSize < chunk && fBufferSize >= kChunkGranularity)
			chunk = static_cast<uint32>(fBufferSize);
		// A pause must not free the buffer while it holds data.
		FlagSaver release(fBufferRelease, false);
		char* buffer = Buffer();
		if (buffer == nullptr)
			throw static_cast<int32>(Y_NO_MEMORY);
		size_t filled = 0;
		for (;;) {
			size_t space = fBufferSize - filled;
			if (space < chunk / 8 && filled > 0)
				break;
			bigtime_t start = system_time();
			ssize_t read;
			{
				OperationPusher reading(kReadingFile, this);
				CheckCancelInCopyFile();
				read = ReadData(source, buffer + filled, std::min<size_t>(chunk, space));
			}
			if (read == 0) {
				ended = true;
				break;
			}
			fInfo.AddFileProgress(read / 2);
			filled += static_cast<size_t>(read);
			if (!fSameDevice) {
				WriteData(target, buffer, filled, false);
				filled = 0;
			}
			if (space >= chunk)
				CalculateNewChunkSize(chunk, size, start, system_time());
			if (!fSameDevice || filled == fBufferSize)
				break;
		}
		if (filled > 0)
			WriteData(target, buffer, filled, false);
	}
}

// #pragma mark - Two devices

void FSContext::CopyFileInnerLoopTwoDevices(DataFile& source, DataFile& target, bool sparse)
{
	TwoDeviceCopy copy;
	copy.sparse = sparse;
	{
		OperationPusher creating(kCreatingSemaphore, this);
		struct
		{
			sem_id* id;
			int32 count;
			const char* name;
		} semaphores[] = {{&copy.readerSem, 3, "filecopy: reader_sem"},
		                  {&copy.writerSem, 0, "filecopy: writer_sem"},
		                  {&copy.chunkSem, 1, "filecopy: chunk_sem"}};
		for (auto& semaphore : semaphores) {
			*semaphore.id = Retry([&] { return create_sem(semaphore.count, semaphore.name); });
		}
		if (copy.readerSem < 0 || copy.writerSem < 0 || copy.chunkSem < 0) {
			// Without all three there is no copy: the user went on without.
			delete_sem(copy.readerSem);
			delete_sem(copy.writerSem);
			delete_sem(copy.chunkSem);
			throw static_cast<int32>(kSkipEntry);
		}
	}

	FreeChunks();
	fChunkList = new std::deque<Chunk*>;
	fTwoDeviceCopy = true;
	fPendingWriterCommand = kNoAnswer;

	// Ends the writer on every way out, before anything it uses goes: its
	// semaphores are deleted, it leaves its wait and clears its flag.
	struct Cleanup
	{
		FSContext* context;
		TwoDeviceCopy& copy;
		~Cleanup()
		{
			delete_sem(copy.writerSem);
			delete_sem(copy.chunkSem);
			while (context->fWriterRunning.load())
				snooze(1000);
			context->FreeChunks();
			delete_sem(copy.readerSem);
		}
	} cleanup{this, copy};

	fWriterRunning = true;
	try {
		YPrivate::LaunchInNewThread("FileCopy writer thread", Y_NORMAL_PRIORITY,
		                            &FSContext::WriterLoop, this, &target, &copy);
	} catch (const YPrivate::ThreadException&) {
		fWriterRunning = false;
		throw static_cast<int32>(kSkipEntry);
	}

	ReaderLoop(source, copy);
	// Every chunk written: the places of the other two chunks come back.
	for (int32 place = 0; place < 2; place++) {
		status_t status;
		do {
			status = acquire_sem(copy.readerSem);
		} while (status == Y_INTERRUPTED);
		if (status != Y_OK)
			break;
	}
	// A writer that failed after the last read deleted the reader's
	// semaphore: its command ends the file here, never a short file that
	// passes for complete.
	int32 pending = fPendingWriterCommand.exchange(kNoAnswer);
	if (pending != kNoAnswer)
		throw pending;
	if (sparse) {
		OperationPusher setting(kSettingFileSize, this);
		off_t end = target.Position();
		Retry([&] { return target.SetSize(end); });
	}
}

void FSContext::ReaderLoop(DataFile& source, TwoDeviceCopy& copy)
{
	uint32 chunk = kChunkGranularity;
	const int64 limit = std::min<int64>(MaxMemorySize() / 32, kMaxTwoDeviceChunk);
	auto throwPending = [this] {
		int32 pending = fPendingWriterCommand.exchange(kNoAnswer);
		if (pending != kNoAnswer)
			throw pending;
	};
	for (;;) {
		throwPending();
		CheckCancelInCopyFile();
		bigtime_t start = system_time();
		char* reused = nullptr;
		if (acquire_sem(copy.chunkSem) == Y_OK) {
			if (!copy.spare.empty()) {
				reused = copy.spare.back();
				copy.spare.pop_back();
			}
			release_sem(copy.chunkSem);
		}
		std::unique_ptr<char, decltype(&free)> buffer(
		    reused != nullptr ? reused : static_cast<char*>(malloc(kMaxTwoDeviceChunk)), &free);
		while (buffer == nullptr) {
			{
				std::lock_guard<std::mutex> lock(copy.hookLock);
				ErrorHandler(Y_NO_MEMORY);
			}
			throwPending();
			buffer.reset(static_cast<char*>(malloc(kMaxTwoDeviceChunk)));
		}
		ssize_t read;
		bool failed = false;
		{
			OperationPusher reading(kReadingFile, this);
			for (;;) {
				read = source.Read(buffer.get(), chunk);
				if (read >= 0)
					break;
				failed = true;
				throwPending();
				std::lock_guard<std::mutex> lock(copy.hookLock);
				ErrorHandler(static_cast<status_t>(read));
			}
		}
		fInfo.AddFileProgress(read / 2);
		if (!failed && read > 0)
			CalculateNewChunkSize(chunk, limit, start, system_time());

		fReaderWatch.Resume();
		for (;;) {
			status_t status = acquire_sem_etc(copy.readerSem, 1, Y_CAN_INTERRUPT, 0);
			if (status == Y_OK)
				break;
			if (status == Y_INTERRUPTED || status == Y_BAD_SEM_ID) {
				fReaderWatch.Suspend();
				throwPending();
				if (status == Y_BAD_SEM_ID)
					throw static_cast<int32>(kSkipEntry);
				fReaderWatch.Resume();
				continue;
			}
			fReaderWatch.Suspend();
			throw static_cast<int32>(kSkipEntry);
		}
		fReaderWatch.Suspend();
		if (read == 0)
			return;

		Chunk* next = new Chunk{buffer.release(), static_cast<int32>(read)};
		status_t status;
		do {
			status = acquire_sem(copy.chunkSem);
		} while (status == Y_INTERRUPTED);
		if (status != Y_OK) {
			free(next->buffer);
			delete next;
			throwPending();
			throw static_cast<int32>(kSkipEntry);
		}
		fChunkList->push_back(next);
		release_sem_etc(copy.chunkSem, 1, Y_DO_NOT_RESCHEDULE);
		release_sem_etc(copy.writerSem, 1, Y_DO_NOT_RESCHEDULE);
	}
}

void FSContext::WriterLoop(FSContext* context, DataFile* target, TwoDeviceCopy* copy)
{
	// The copy record lives until the writer has cleared its flag (the
	// clean-up of the file waits for it).
	sem_id readerSem = copy->readerSem;
	sem_id writerSem = copy->writerSem;
	sem_id chunkSem = copy->chunkSem;
	bool sparse = copy->sparse;
	for (;;) {
		context->fWriterWatch.Resume();
		status_t status;
		do {
			status = acquire_sem(writerSem);
		} while (status == Y_INTERRUPTED);
		context->fWriterWatch.Suspend();
		if (status != Y_OK)
			break;
		do {
			status = acquire_sem(chunkSem);
		} while (status == Y_INTERRUPTED);
		if (status != Y_OK)
			break;
		Chunk* chunk = context->fChunkList->front();
		context->fChunkList->pop_front();
		release_sem(chunkSem);

		bool failed = false;
		if (sparse && all_zero(chunk->buffer, chunk->count)) {
			target->SkipHole(static_cast<size_t>(chunk->count));
			context->fInfo.AddFileProgress(chunk->count / 2);
		} else {
			int32 done = 0;
			while (done < chunk->count && !failed) {
				ssize_t written = target->Write(chunk->buffer + done, chunk->count - done);
				if (written >= 0) {
					done += static_cast<int32>(written);
					context->fInfo.AddFileProgress(written / 2);
					continue;
				}
				try {
					std::lock_guard<std::mutex> lock(copy->hookLock);
					context->ErrorHandler(static_cast<status_t>(written));
				} catch (int32 command) {
					// Never thrown across threads: the reader throws it.
					context->fPendingWriterCommand = command;
					delete_sem(readerSem);
					failed = true;
				}
			}
		}
		// The buffer goes back to the reader, unless the copy is ending.
		if (!failed && acquire_sem(chunkSem) == Y_OK) {
			copy->spare.push_back(chunk->buffer);
			release_sem(chunkSem);
		} else {
			free(chunk->buffer);
		}
		delete chunk;
		if (failed)
			break;
		release_sem(readerSem);
	}
	context->fWriterRunning = false;
}

} // namespace fs
