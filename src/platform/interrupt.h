// A request to end the run early (SIGINT, SIGTERM, SIGHUP), turned into a
// stop request that the run answers at its next safe point: the temporary
// output is removed and the run ends with 128 + the signal number.
#pragma once

#include <atomic>
#include <stop_token>
#include <thread>

namespace kolvar {

// Who asked to stop, and a stop token for whoever waits or works.
// Tests request a stop directly; the program has a SignalWatcher do it.
class InterruptSource {
public:
    // The first request counts; later ones change nothing.
    void request(int signalNumber);
    std::stop_token token() const { return source_.get_token(); }
    bool requested() const { return signal_.load() != 0; }
    // 0 while no stop was requested.
    int signalNumber() const { return signal_.load(); }

private:
    std::stop_source source_;
    std::atomic<int> signal_{0};
};

// The signals that ask a program to end, taken by a thread of their own.
//
// A signal handler may do almost nothing (no locks, no allocation, no
// stop_source), so the signals are blocked instead and one thread waits for
// them with sigwait, where it may request the stop like any code. The block
// is inherited by threads started later: construct the watcher in main
// before any other thread exists. The signal mask is the only process-wide
// state, and main owns the watcher and the source.
class SignalWatcher {
public:
    explicit SignalWatcher(InterruptSource& source);
    // Ends the watching thread; the signals stay blocked until the program ends.
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    std::atomic<bool> leaving_{false};
    std::thread thread_;  // last: started once the flag exists
};

}  // namespace kolvar
