/*
 * Tests OrderedPipeline through runInOrder, which takes three things. The first is a producer that
 * hands out jobs until it returns nullopt. Each job takes a stop_token and returns a result. The
 * last is a committer that receives the results in submission order and returns false to stop the
 * run. The tests cover ordering, running jobs side by side, the in-flight window, the inline
 * one-thread mode, cancelling after a refused commit, how job exceptions surface, and move-only
 * results.
 */
#include "platform/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

namespace kolvar {
namespace {

using Pipeline = OrderedPipeline<int>;

// Long enough that only a missed wake-up or a deadlock runs into it.
constexpr auto kPatience = std::chrono::seconds(20);

// Gives jobs 0..count-1 built by makeJob, one per call.
template <class MakeJob>
auto jobsUpTo(int count, MakeJob makeJob) {
    // The mutable lambda keeps next between calls. Once next reaches count, every further call
    // returns nullopt, which ends submission.
    return [count, makeJob, next = 0]() mutable -> std::optional<Pipeline::Job> {
        if (next == count) return std::nullopt;
        return Pipeline::Job(makeJob(next++));
    };
}

TEST(OrderedPipeline, CommitsInSubmissionOrderWhateverOrderJobsFinishIn) {
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        // The window is twice the thread count, so eight threads may have sixteen jobs in flight.
        Pipeline pipeline(threads, 2 * static_cast<std::size_t>(threads));
        constexpr int kJobs = 40;
        std::vector<int> committed;
        const bool finished = runInOrder(
            pipeline,
            jobsUpTo(kJobs,
                     [](int index) {
                         return [index](std::stop_token) {
                             // Later jobs of a window tend to finish first.
                             std::this_thread::sleep_for(std::chrono::microseconds((7 - index % 8) * 300));
                             return index * 3;
                         };
                     }),
            [&](int result) {
                committed.push_back(result);
                return true;
            });
        EXPECT_TRUE(finished);
        std::vector<int> expected;
        for (int index = 0; index < kJobs; ++index) expected.push_back(index * 3);
        EXPECT_EQ(committed, expected);
    }
}

// Two jobs that each wait for the other can only both finish when they run
// at the same time.
TEST(OrderedPipeline, RunsJobsSideBySide) {
    Pipeline pipeline(2, 4);
    std::mutex mutex;
    std::condition_variable arrived;
    int present = 0;
    const auto meet = [&](int index) {
        return [&, index](std::stop_token) {
            std::unique_lock lock(mutex);
            ++present;
            arrived.notify_all();
            // Each job counts itself present and then waits for the other. If the two jobs ran one
            // after the other, the first would wait out kPatience and commit -1 instead of 0.
            return arrived.wait_for(lock, kPatience, [&] { return present >= 2; }) ? index : -1;
        };
    };
    std::vector<int> committed;
    runInOrder(pipeline, jobsUpTo(2, meet), [&](int result) {
        committed.push_back(result);
        return true;
    });
    EXPECT_EQ(committed, (std::vector<int>{0, 1}));
}

TEST(OrderedPipeline, KeepsAtMostTheWindowInFlight) {
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        // One thread gets a window of 1, matching its inline mode. Three threads get a window of
        // 5.
        const std::size_t window = threads == 1 ? 1 : 5;
        Pipeline pipeline(threads, window);
        std::size_t submitted = 0, committed = 0, mostInFlight = 0;
        runInOrder(
            pipeline,
            [&]() -> std::optional<Pipeline::Job> {
                if (submitted == 30) return std::nullopt;
                ++submitted;
                // The producer is called just before each submit, so submitted minus committed at
                // this point is the count of jobs not yet committed. Taking the maximum here
                // catches the peak.
                mostInFlight = std::max(mostInFlight, submitted - committed);
                return Pipeline::Job([](std::stop_token) { return 0; });
            },
            [&](int) {
                ++committed;
                return true;
            });
        EXPECT_EQ(committed, 30u);
        EXPECT_EQ(mostInFlight, window);  // filled, never exceeded
    }
}

// One thread starts nothing: each job runs on the calling thread, in turn,
// right when its result is taken.
TEST(OrderedPipeline, OneThreadRunsEachJobInlineWhenTaken) {
    Pipeline pipeline(1, 1);
    // One thread means the pipeline reports itself as not threaded.
    EXPECT_FALSE(pipeline.threaded());
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> steps;
    bool allOnCaller = true;
    runInOrder(
        pipeline,
        jobsUpTo(3,
                 [&](int index) {
                     steps.push_back("submit " + std::to_string(index));
                     return [&, index](std::stop_token) {
                         allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
                         steps.push_back("run " + std::to_string(index));
                         return index;
                     };
                 }),
        [&](int result) {
            steps.push_back("commit " + std::to_string(result));
            return true;
        });
    EXPECT_TRUE(allOnCaller);
    // With one thread, job N+1 is not even asked for until job N has run and been committed.
    EXPECT_EQ(steps, (std::vector<std::string>{"submit 0", "run 0", "commit 0", "submit 1", "run 1", "commit 1",
                                               "submit 2", "run 2", "commit 2"}));
}

// After a refused commit nothing new starts, the jobs still running are
// told to stop, and the committer does not wait for their results: the
// running jobs here finish only once they are told to stop.
TEST(OrderedPipeline, RefusedCommitCancelsWithoutWaitingForRunningJobs) {
    std::mutex mutex;
    std::set<int> started;
    std::atomic<int> stoppedByRequest{0}, timedOut{0};
    std::vector<int> committed;
    bool finished = true;
    {
        Pipeline pipeline(2, 4);
        finished = runInOrder(
            pipeline,
            jobsUpTo(100,
                     [&](int index) {
                         return [&, index](std::stop_token stop) {
                             {
                                 std::lock_guard lock(mutex);
                                 started.insert(index);
                             }
                             // Job 0 returns at once, so its result is the first one committed,
                             // and the committer refuses it.
                             if (index == 0) return index;
                             const auto giveUp = std::chrono::steady_clock::now() + kPatience;
                             // The other jobs spin until they are asked to stop or kPatience runs
                             // out. A zero timedOut count shows they were stopped, not waited out.
                             while (!stop.stop_requested() && std::chrono::steady_clock::now() < giveUp)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             ++(stop.stop_requested() ? stoppedByRequest : timedOut);
                             return index;
                         };
                     }),
            [&](int result) {
                committed.push_back(result);
                // Every result is refused, so the first commit ends the run.
                return false;
            });
    }
    EXPECT_FALSE(finished);
    EXPECT_EQ(committed, std::vector<int>{0});
    EXPECT_EQ(timedOut.load(), 0);
    // Only jobs of the first window ever started, and each running one was stopped.
    ASSERT_FALSE(started.empty());
    // With a window of 4, only jobs 0 to 3 can ever start.
    EXPECT_LE(*started.rbegin(), 3);
    // Every started job except job 0 must have ended because of the stop request.
    EXPECT_EQ(stoppedByRequest.load(), static_cast<int>(started.size()) - 1);
}

TEST(OrderedPipeline, JobFailureSurfacesWhenItsResultIsTaken) {
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        Pipeline pipeline(threads, 4);
        std::vector<int> committed;
        EXPECT_THROW(runInOrder(pipeline,
                                jobsUpTo(6,
                                         [](int index) {
                                             return [index](std::stop_token) {
                                                 // Job 2 throws. runInOrder is expected to rethrow
                                                 // when that result is taken, after 0 and 1 are
                                                 // committed, on one thread and on two.
                                                 if (index == 2) throw std::runtime_error("job 2 failed");
                                                 return index;
                                             };
                                         }),
                                [&](int result) {
                                    committed.push_back(result);
                                    return true;
                                }),
                     std::runtime_error);
        EXPECT_EQ(committed, (std::vector<int>{0, 1}));
    }
}

TEST(OrderedPipeline, HandsOverMoveOnlyResults) {
    // unique_ptr results can only be moved, so they must pass from job to committer without a
    // copy.
    OrderedPipeline<std::unique_ptr<int>> pipeline(2, 2);
    int next = 0, sum = 0;
    runInOrder(
        pipeline,
        [&]() -> std::optional<OrderedPipeline<std::unique_ptr<int>>::Job> {
            if (next == 5) return std::nullopt;
            const int value = ++next;
            return [value](std::stop_token) { return std::make_unique<int>(value); };
        },
        [&](std::unique_ptr<int> result) {
            sum += *result;
            return true;
        });
    // The producer makes the values 1 to 5, which sum to 15.
    EXPECT_EQ(sum, 15);
}

}  // namespace
}  // namespace kolvar
