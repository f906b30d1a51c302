/*
 * Clears the counters one store at a time, so a display reading meanwhile may see some cleared and
 * others not, and prints the two sizes with a ratio that is 0 when no total is known.
 */
#include "fileops/ProgressInfo.h"

#include <cstdio>

namespace fs {

void ProgressInfo::Clear()
{
	mCurrentFileSize = 0;
	mTotalSize = 0;
	mTotalItems = 0;
	mTotalFiles = 0;
	mTotalDirectories = 0;
	mTotalLinks = 0;
	mCurrentFileProgress = 0;
	mCurrentSize = 0;
	mDoneItems = 0;
	mDoneFiles = 0;
	mDoneDirectories = 0;
	mDoneLinks = 0;
	mDirty = false;
	mTotalsDisabled = false;
	mShowItemCounts = false;
}

void ProgressInfo::PrintToStream() const
{
	int64 total = mTotalSize;
	int64 current = mCurrentSize;
	double ratio = total > 0 ? static_cast<double>(current) / total : 0;
	printf("mTotalSize:\t%lld\nmCurrentSize:\t%lld\nTotalSizeProgress:\t%.2f\n",
	       static_cast<long long>(total), static_cast<long long>(current), ratio);
}

} // namespace fs
