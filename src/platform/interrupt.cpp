#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>

namespace kolvar {

namespace {

sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void InterruptSource::request(int signalNumber) {
    int none = 0;
    if (signal_.compare_exchange_strong(none, signalNumber)) source_.request_stop();
}

SignalWatcher::SignalWatcher(InterruptSource& source) {
    const sigset_t watched = endSignals();
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    thread_ = std::thread([this, &source, watched] {
        for (;;) {
            int signalNumber = 0;
            if (sigwait(&watched, &signalNumber) != 0) continue;
            if (leaving_.load()) return;
            source.request(signalNumber);
        }
    });
}

// The thread is woken with one of its own signals, sent to it alone; the
// flag tells it apart from a real one.
SignalWatcher::~SignalWatcher() {
    leaving_.store(true);
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

}  // namespace kolvar
