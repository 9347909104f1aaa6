/*
 * Reads the chosen kernel clock as fractional seconds: 2 s and 500000000 ns give 2.5.
 */
#include "app/runtime/SystemClock.h"

#include <ctime>

namespace quillvoce {

double SystemClock::uptime() const {
    timespec now{};
    clock_gettime(countsSleep_ ? CLOCK_BOOTTIME : CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace quillvoce
