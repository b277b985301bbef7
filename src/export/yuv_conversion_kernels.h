#pragma once
// The BGRA to 4:2:0 loop as a table: the plain loop and the AVX2 one
// (yuv_conversion_avx2.cpp) give the same bytes. bgraToYuv420 runs the table
// picked once per process; the overload below takes a table. Internal to
// export/.

#include "export/yuv_conversion.h"

#include <cstdint>

namespace quorbel {

// Coefficients in 15 fractional bits, so that they fit the signed 16-bit
// multipliers of the vector code.
struct YuvOutCoefficients {
    int yr, yg, yb;
    int ur, ug, ub;
    int vr, vg, vb;
};

// One pair of BGRA rows (the same row twice at an odd picture's end, `two`
// false) and where their lumas and their one row of chroma go.
struct YuvRowPair {
    YuvOutCoefficients k;
    const std::uint8_t* r0;
    const std::uint8_t* r1;
    bool two;
    std::uint8_t* l0;
    std::uint8_t* l1;
    std::uint8_t* cb;
    std::uint8_t* cr;
};

struct YuvConversionKernels {
    // Columns [0, w) of a pair of rows.
    void (*rowPair)(const YuvRowPair& rows, int w);
};

const YuvConversionKernels& yuvConversionKernels();
const YuvConversionKernels& plainYuvConversionKernels();
// Null where no vector table is built.
const YuvConversionKernels* avx2YuvConversionKernels();

// Columns [x, w) of a pair of rows, x even.
void rowPairPlain(const YuvRowPair& rows, int x, int w);

void bgraToYuv420(const YuvConversionKernels& k, const av::VideoFrame& src, av::VideoFrame& dst);

} // namespace quorbel
