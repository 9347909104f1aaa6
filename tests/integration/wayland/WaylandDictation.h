#pragma once

#include "InstalledProgram.h"

#include <gtest/gtest.h>

namespace quillvoce::test {

// A whole dictation through `quillvoce toggle`, recorded from the sound server: a second and a half of a
// loud tone into the sound server's speaker, whose echo is the microphone. The installed stand-in
// recogniser hears "Hello from the microphone." in it.
inline void dictate(const InstalledProgram& installed) {
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("recording"); }));
    ASSERT_TRUE(runXClient(QStringLiteral("sh"),
                           {QStringLiteral("-c"), QStringLiteral("sox -n -r 48000 -c 2 -t wav - synth 1.5 sine 440 "
                                                                 "vol 0.5 | paplay --device=spk")}));
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
}

} // namespace quillvoce::test
