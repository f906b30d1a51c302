// The data of a copy on real files: a write that fails part way (the
// process's file-size limit, or a memory file system that fills up), a stop
// asked from another thread in the middle of a file, and the sizes around the
// point where a copy between two devices takes its reader and writer
// threads. No copy that fails or stops leaves a short file counted as done,
// and every question follows the answer protocol.
#include "FileOpsTestSupport.h"

#include "fileops/EntryIterator.h"
#include "fileops/FSContext.h"

#include "storage/Entry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace fileops_test;
using fs::FSContext;
typedef fs::AnswerTable::Answer Answer;

namespace {

const status_t kFileTooLarge = status_from_errno(EFBIG);

// The process's file-size limit for as long as it lives; a write past it
// fails with EFBIG (the signal it would raise is ignored).
class FileSizeLimit
{
public:
	explicit FileSizeLimit(int64 limit)
	{
		signal(SIGXFSZ, SIG_IGN);
		getrlimit(RLIMIT_FSIZE, &fSaved);
		if (limit > 0)
			Set(limit);
	}
	~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &fSaved); }
	FileSizeLimit(const FileSizeLimit&) = delete;
	FileSizeLimit& operator=(const FileSizeLimit&) = delete;

	void Set(int64 limit)
	{
		rlimit value = fSaved;
		value.rlim_cur = static_cast<rlim_t>(limit);
		setrlimit(RLIMIT_FSIZE, &value);
	}
	void Lift() { setrlimit(RLIMIT_FSIZE, &fSaved); }

private:
	rlimit fSaved;
};

bool offers(const fs::AnswerTable::Question& question, int32 command)
{
	return std::count(question.allowed.begin(), question.allowed.end(), command) != 0;
}

enum Device { kHome, kOther, kSmall };

std::string device_folder(Device device)
{
	switch (device) {
	case kHome:
		return test_home::Root();
	case kOther:
		return other_device();
	case kSmall:
		return small_device();
	}
	return std::string();
}

struct Failure
{
	const char* label;
	Device device;
	int64 size;
	int64 limit;        // the file-size limit, 0 for none
	bool liftOnFailure; // the first failure lifts the limit
	bool stopAtHalf;    // a stop is asked once half the file is copied
	status_t failure;   // the failure asked about, 0 for none
	std::vector<Answer> errorAnswers;
	std::vector<Answer> incompleteAnswers; // to "not copied entirely"
	int32 expectedResult;
	bool targetLeft;
	bool copied; // the file arrived whole and counts as done
};

TEST(FSCopyDataTest, FailuresAndStopsNeverLeaveAShortFileCountedAsDone)
{
	using T = FSContext;
	const int64 MiB = 1024 * 1024;
	const Failure failures[] = {
	    {"a write fails between devices: skipped, the part deleted",
	     kOther,
	     8 * MiB,
	     3 * MiB,
	     false,
	     false,
	     kFileTooLarge,
	     {{T::kSkipEntry}},
	     {{T::kDelete}},
	     0,
	     false,
	     false},
	    {"a write fails between devices: skipped, the part kept",
	     kOther,
	     8 * MiB,
	     3 * MiB,
	     false,
	     false,
	     kFileTooLarge,
	     {{T::kSkipEntry}},
	     {{T::kKeepAsIs}},
	     0,
	     true,
	     false},
	    {"a write fails between devices: retried once the fault is gone",
	     kOther,
	     8 * MiB,
	     3 * MiB,
	     true,
	     false,
	     kFileTooLarge,
	     {{T::kRetryOperation}},
	     {},
	     0,
	     true,
	     true},
	    {"a write fails on one device: stopped",
	     kHome,
	     8 * MiB,
	     3 * MiB,
	     false,
	     false,
	     kFileTooLarge,
	     {{T::kCancel}},
	     {{T::kDelete}},
	     T::kCancel,
	     false,
	     false},
	    {"a write fails on one device: retried once the fault is gone",
	     kHome,
	     8 * MiB,
	     3 * MiB,
	     true,
	     false,
	     kFileTooLarge,
	     {{T::kRetryOperation}},
	     {},
	     0,
	     true,
	     true},
	    {"a stop in the middle between devices",
	     kOther,
	     64 * MiB,
	     0,
	     false,
	     true,
	     0,
	     {},
	     {{T::kDelete}},
	     T::kCancel,
	     false,
	     false},
	    {"a stop in the middle on one device",
	     kHome,
	     64 * MiB,
	     0,
	     false,
	     true,
	     0,
	     {},
	     {{T::kDelete}},
	     T::kCancel,
	     false,
	     false},
	    {"the target fills up",
	     kSmall,
	     12 * MiB,
	     0,
	     false,
	     false,
	     Y_DEVICE_FULL,
	     {{T::kSkipEntry}},
	     {{T::kDelete}},
	     0,
	     false,
	     false},
	};

	int index = 0;
	for (const Failure& failure : failures) {
		SCOPED_TRACE(failure.label);
		std::string base = device_folder(failure.device);
		if (base.empty()) {
			std::cout << "[  SKIPPED ] " << failure.label << ": no such device here\n";
			continue;
		}
		std::string source = fresh_folder(test_home::Root() + "/data/" + std::to_string(index));
		std::string target = fresh_folder(base + "/data-target-" + std::to_string(index++));
		write_pattern_file(source + "/big", failure.size, index);
		write_file(source + "/after", "copied after it");

		fs::AnswerTable table;
		if (failure.failure != 0)
			table.AnswerError(failure.failure, failure.errorAnswers);
		table.AnswerInteraction(T::kFileIncomplete, failure.incompleteAnswers);
		// The small device cannot hold the file: the user goes on anyway.
		table.AnswerInteraction(T::kNoSpace, {{T::kIgnore}});
		table.AnswerInteraction(T::kNoSpaceForFile, {{T::kIgnore}});
		FileSizeLimit limit(failure.limit);
		if (failure.liftOnFailure) {
			table.SetObserver([&limit](const fs::AnswerTable::Question& question) {
				if (question.isError)
					limit.Lift();
			});
		}

		Outcome outcome;
		auto* context = new RecordingContext(table, outcome);
		test_wait::Latch half;
		test_wait::Latch stopped;
		std::thread stopper;
		if (failure.stopAtHalf) {
			// The stop comes from another thread, as from the progress
			// window, once half the file is done.
			context->onCheck = [&half, &stopped, size = failure.size](RecordingContext& self) {
				if (!half.IsDone() && self.Info().mCurrentFileProgress * 2 >= size) {
					half.CountDown();
					EXPECT_TRUE(stopped.Wait());
				}
			};
			stopper = std::thread([&] {
				EXPECT_TRUE(half.Wait());
				context->Request(T::kCancel);
				stopped.CountDown();
			});
		}
		entry_ref refs[2];
		get_ref_for_path((source + "/big").c_str(), &refs[0]);
		get_ref_for_path((source + "/after").c_str(), &refs[1]);
		fs::EntryList list(std::vector<entry_ref>(refs, refs + 2));
		fs::EntryList::STLEntryIterator iterator(list.Entries());
		YDirectory folder = directory(target);
		EXPECT_EQ(context->CopyTo(iterator, folder), failure.expectedResult);
		if (stopper.joinable())
			stopper.join();
		limit.Lift();

		struct stat st;
		bool left = stat((target + "/big").c_str(), &st) == 0;
		EXPECT_EQ(left, failure.targetLeft);
		if (failure.copied) {
			EXPECT_TRUE(same_contents(source + "/big", target + "/big"));
		} else if (left) {
			EXPECT_LT(st.st_size, failure.size); // kept as the user said, not passed off
		}
		// What ended the file ended nothing else, unless it was a stop.
		EXPECT_EQ(std::filesystem::exists(target + "/after"), failure.expectedResult == 0);
		int32 done = (failure.copied ? 1 : 0) + (failure.expectedResult == 0 ? 1 : 0);
		EXPECT_EQ(outcome.doneFiles, done);
		EXPECT_EQ(outcome.twoDeviceCopy, failure.device != kHome);

		// The protocol: the failure was asked with what a data write allows,
		// the clean-up question without skipping, starting again, retrying
		// or skipping a folder.
		std::vector<fs::AnswerTable::Question> questions = table.Questions();
		int32 errors = 0;
		int32 incomplete = 0;
		for (const fs::AnswerTable::Question& question : questions) {
			EXPECT_FALSE(question.refused) << question.number << " answered " << question.answer;
			if (question.isError) {
				errors++;
				EXPECT_EQ(question.number, failure.failure);
				EXPECT_TRUE(offers(question, T::kSkipEntry));
				EXPECT_TRUE(offers(question, T::kRetryEntry));
				EXPECT_TRUE(offers(question, T::kRetryOperation));
				EXPECT_FALSE(offers(question, T::kIgnore));
			} else if (question.number == T::kFileIncomplete) {
				incomplete++;
				EXPECT_EQ(question.operation, T::kCleaningUp);
				for (int32 command :
				     {T::kSkipEntry, T::kRetryEntry, T::kRetryOperation, T::kSkipDirectory})
					EXPECT_FALSE(offers(question, command)) << command;
				EXPECT_TRUE(offers(question, T::kDelete));
				EXPECT_TRUE(offers(question, T::kKeepAsIs));
			}
		}
		EXPECT_EQ(errors, failure.failure != 0 ? 1 : 0);
		EXPECT_EQ(incomplete, failure.copied ? 0 : 1);
	}
}

TEST(FSCopyDataTest, FilesAroundTheReaderAndWriterThresholdArriveWhole)
{
	REQUIRE_OTHER_DEVICE();
	struct Size
	{
		int64 bytes;
		bool readerAndWriter;
	} sizes[] = {{1048575, false}, {1048576, true}, {64ll * 1024 * 1024, true}};
	std::string source = fresh_folder(test_home::Root() + "/threshold");
	std::string target = fresh_folder(other_device() + "/threshold");
	for (const Size& size : sizes) {
		SCOPED_TRACE(size.bytes);
		std::string name = "/file-" + std::to_string(size.bytes);
		write_pattern_file(source + name, size.bytes, static_cast<uint32>(size.bytes));
		fs::AnswerTable table;
		Outcome outcome;
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path((source + name).c_str(), &ref), Y_OK);
		fs::SingleEntryIterator iterator(ref);
		YDirectory folder = directory(target);
		EXPECT_EQ((new RecordingContext(table, outcome))->CopyTo(iterator, folder), Y_OK);
		EXPECT_TRUE(same_contents(source + name, target + name));
		EXPECT_EQ(outcome.twoDeviceCopy, size.readerAndWriter);
		EXPECT_EQ(outcome.doneFiles, 1);
		EXPECT_TRUE(table.Questions().empty());
	}
}

} // namespace
