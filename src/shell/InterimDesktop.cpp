/*
 * Rings the bell by writing the BEL character to standard error and flushing at once.
 */
#include "shell/InterimDesktop.h"

#include <cstdio>

namespace quillvoce {

void TerminalBell::beep() {
    std::fputc('\a', stderr);
    std::fflush(stderr);
}

} // namespace quillvoce
