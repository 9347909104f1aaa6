/*
 * Checks the place and size that Outputs::logicalFrame works out for an output from a table of
 * modes, scales and transforms.
 */
#include "platform/linux/wayland/Outputs.h"

#include <gtest/gtest.h>

namespace quillvoce::wayland {
namespace {

// An output's rectangle in the layout: its mode divided by its scale, turned with it.
TEST(OutputsTest, AnOutputsRectangleIsItsModeScaledAndTurned) {
    struct Case {
        const char* name;
        std::int32_t x, y, modeWidth, modeHeight, scale, transform;
        WindowFrame frame;
    };
    // Odd transforms are quarter turns and swap width and height after scaling: 2560x1600 at scale
    // 2 is 1280x800, and transform 3 makes it 800x1280. A scale of 0 counts as 1. The position
    // passes through unchanged.
    const Case cases[] = {
        {"plain", 1280, 0, 1920, 1080, 1, 0, {1280, 0, 1920, 1080}},
        {"scale 2", 0, 0, 3840, 2160, 2, 0, {0, 0, 1920, 1080}},
        {"a quarter turn", -1080, 200, 1920, 1080, 1, 1, {-1080, 200, 1080, 1920}},
        {"half a turn", 0, 0, 1920, 1080, 1, 2, {0, 0, 1920, 1080}},
        {"three quarters, scale 2", 0, 0, 2560, 1600, 2, 3, {0, 0, 800, 1280}},
        {"flipped and a quarter turn", 0, 0, 1920, 1080, 1, 5, {0, 0, 1080, 1920}},
        {"flipped only", 0, 0, 1920, 1080, 1, 4, {0, 0, 1920, 1080}},
        {"no scale said", 0, 0, 1920, 1080, 0, 0, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outputs::logicalFrame(c.x, c.y, c.modeWidth, c.modeHeight, c.scale, c.transform), c.frame);
    }
}

} // namespace
} // namespace quillvoce::wayland
