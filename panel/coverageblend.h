#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Blends an opaque colour into 32-bit pixels by 8-bit coverage, exactly as Qt's raster engine
// blends a glyph's coverage into a window: colour × c + pixel × (255 − c), each product divided
// by 255 with Qt's rounding. A coverage of 0 leaves the pixel as it is.
namespace CoverageBlend {

// Blends rows of width coverage values into rows of as many pixels; strides are in elements.
using AreaBlender = void (*)(std::uint32_t *pixels, std::ptrdiff_t pixelStride,
                             const std::uint8_t *coverage, std::ptrdiff_t coverageStride,
                             int width, int rows, std::uint32_t colour);

// One pixel, the reference every blender must match.
std::uint32_t pixel(std::uint32_t pixel, std::uint32_t colour, std::uint32_t coverage);

// The fastest blender this processor runs (chosen once).
AreaBlender fastest();

struct Named
{
    const char *name;
    AreaBlender blend;
};
// Every blender built in that this processor runs, the plain one first.
std::vector<Named> available();

} // namespace CoverageBlend
