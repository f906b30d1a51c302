// fs::ProgressInfo: the counters of one file operation, which the engine
// changes as it goes and the progress display reads from its own thread
// without a lock. Every counter is a relaxed atomic: a reader may see a value
// a moment old, never a torn one.
#pragma once

#include "support/SupportDefs.h"

#include <atomic>

namespace fs {

// A value changed by one thread and read by others, with no order implied.
template <class T> class RelaxedValue
{
public:
	RelaxedValue() : fValue(T()) {}
	RelaxedValue(const RelaxedValue&) = delete;
	RelaxedValue& operator=(const RelaxedValue&) = delete;

	operator T() const { return fValue.load(std::memory_order_relaxed); }
	RelaxedValue& operator=(T value)
	{
		fValue.store(value, std::memory_order_relaxed);
		return *this;
	}
	RelaxedValue& operator+=(T delta)
	{
		fValue.fetch_add(delta, std::memory_order_relaxed);
		return *this;
	}
	RelaxedValue& operator-=(T delta)
	{
		fValue.fetch_sub(delta, std::memory_order_relaxed);
		return *this;
	}

private:
	std::atomic<T> fValue;
};

struct ProgressInfo
{
	// Clears every counter and flag.
	void Clear();
	// Tells the progress display that a counter changed.
	void SetDirty() { mDirty = true; }
	// The advance totals no longer hold (an entry was skipped or restarted).
	void DisableTotals()
	{
		mTotalsDisabled = true;
		mDirty = true;
	}
	// Bytes read or written of the current file: each read and each write
	// adds half of its count.
	void AddFileProgress(int64 bytes)
	{
		mCurrentFileProgress += bytes;
		mCurrentSize += bytes;
		mDirty = true;
	}
	// The two sizes and their ratio, on standard output (a diagnostic aid).
	void PrintToStream() const;

	RelaxedValue<int64> mCurrentFileSize; // of the file being copied; 0 between files
	RelaxedValue<int64> mTotalSize;       // of all regular files counted in advance
	RelaxedValue<int32> mTotalItems;      // entries of every kind counted
	RelaxedValue<int32> mTotalFiles;
	RelaxedValue<int32> mTotalDirectories;
	RelaxedValue<int32> mTotalLinks;
	RelaxedValue<int64> mCurrentFileProgress;
	RelaxedValue<int64> mCurrentSize; // bytes done over the whole operation
	RelaxedValue<int32> mDoneItems;
	RelaxedValue<int32> mDoneFiles;
	RelaxedValue<int32> mDoneDirectories;
	RelaxedValue<int32> mDoneLinks;
	RelaxedValue<bool> mDirty;
	RelaxedValue<bool> mTotalsDisabled;
	// The display shows item counts and the detail lines (copies).
	RelaxedValue<bool> mShowItemCounts;
};

} // namespace fs
