// A small linear congruential generator for test inputs: the same sequence
// on every platform and standard library, so every run sees the same data.
#pragma once

#include <cstdint>

namespace kolvar::test {

class Lcg {
public:
    // The seed is the first state.
    explicit Lcg(std::uint32_t seed) : state_(seed) {}

    // The next 24-bit value (the low state bits repeat too soon to use).
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // A value from 0 to bound - 1.
    std::uint32_t below(std::uint32_t bound) { return next() % bound; }
    // A value from 0 to 0.9999 in steps of 1/10000.
    double unit() { return static_cast<double>(next() % 10000u) / 10000.0; }

private:
    std::uint32_t state_;
};

}  // namespace kolvar::test
