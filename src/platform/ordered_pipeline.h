// Jobs prepared side by side on worker threads and taken back strictly in
// the order they were submitted, so that whoever takes them (one committing
// thread) sees the same sequence as if every job had run in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace kolvar {

template <class Result>
class OrderedPipeline {
public:
    // A job may look at the token between its steps and give up early once
    // the run is cancelled; its result is never taken then.
    using Job = std::function<Result(std::stop_token)>;

    // With one thread or fewer no thread is started: each job runs on the
    // calling thread when its result is taken. The window is how many jobs
    // may be submitted and not yet taken (at least 1); it bounds the memory
    // that running jobs and waiting results hold.
    OrderedPipeline(int threads, std::size_t window) : window_(window < 1 ? 1 : window) {
        if (threads <= 1) return;
        workers_.reserve(static_cast<std::size_t>(threads));
        for (int k = 0; k < threads; ++k) workers_.emplace_back([this] { serveJobs(); });
    }

    ~OrderedPipeline() {
        cancel();
        for (std::thread& worker : workers_) worker.join();
    }

    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    bool full() const { return inFlight_.size() >= window_; }
    bool empty() const { return inFlight_.empty(); }
    bool threaded() const { return !workers_.empty(); }

    // Only while not full and not cancelled.
    void submit(Job job) {
        auto slot = std::make_shared<Slot>();
        slot->job = std::move(job);
        inFlight_.push_back(slot);
        if (!threaded()) return;
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(slot));
        }
        jobWaiting_.notify_one();
    }

    // Waits for the oldest job still in flight and hands over its result
    // (an exception the job threw is thrown here). Only while not empty.
    Result takeOldest() {
        std::shared_ptr<Slot> slot = std::move(inFlight_.front());
        inFlight_.pop_front();
        if (!threaded()) {
            runJob(*slot);
        } else {
            std::unique_lock lock(mutex_);
            jobDone_.wait(lock, [&] { return slot->done; });
        }
        if (slot->error) std::rethrow_exception(slot->error);
        return std::move(*slot->result);
    }

    // Running jobs are asked to stop, from any thread; their results are
    // still taken as usual (what a job that gave up returns).
    void requestStop() { stop_.request_stop(); }

    // No job starts any more, running jobs are asked to stop, and every
    // result not yet taken is dropped. The threads end with their current job.
    void cancel() {
        stop_.request_stop();
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            waiting_.clear();
        }
        jobWaiting_.notify_all();
        inFlight_.clear();
    }

private:
    struct Slot {
        Job job;
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;  // guarded by mutex_ when threaded
    };

    void runJob(Slot& slot) {
        try {
            slot.result.emplace(slot.job(stop_.get_token()));
        } catch (...) {
            slot.error = std::current_exception();
        }
        slot.job = nullptr;  // whatever the job held goes with it
    }

    void serveJobs() {
        for (;;) {
            std::shared_ptr<Slot> slot;
            {
                std::unique_lock lock(mutex_);
                jobWaiting_.wait(lock, [&] { return cancelled_ || !waiting_.empty(); });
                if (cancelled_) return;
                slot = std::move(waiting_.front());
                waiting_.pop_front();
            }
            runJob(*slot);
            {
                std::lock_guard lock(mutex_);
                slot->done = true;
            }
            jobDone_.notify_all();
        }
    }

    const std::size_t window_;
    std::deque<std::shared_ptr<Slot>> inFlight_;  // submission order; the calling thread's own
    std::stop_source stop_;

    std::mutex mutex_;
    std::condition_variable jobWaiting_;
    std::condition_variable jobDone_;
    std::deque<std::shared_ptr<Slot>> waiting_;  // not started yet
    bool cancelled_ = false;

    std::vector<std::thread> workers_;  // last: started once everything above exists
};

// Feeds the pipeline from nextJob (called on this thread, in order, and
// only while the window has room) and commits every result in submission
// order. nextJob gives an empty optional when there is no more work. The
// first commit that returns false cancels everything still in flight; the
// result is then false.
template <class Result, class NextJob, class Commit>
bool runInOrder(OrderedPipeline<Result>& pipeline, NextJob&& nextJob, Commit&& commit) {
    bool moreJobs = true;
    for (;;) {
        while (moreJobs && !pipeline.full()) {
            std::optional<typename OrderedPipeline<Result>::Job> job = nextJob();
            if (!job) {
                moreJobs = false;
                break;
            }
            pipeline.submit(std::move(*job));
        }
        if (pipeline.empty()) return true;
        if (!commit(pipeline.takeOldest())) {
            pipeline.cancel();
            return false;
        }
    }
}

}  // namespace kolvar
