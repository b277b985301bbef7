#pragma once
// Which instruction sets the pixel loops may use. Each module with vector
// loops keeps them in a file of its own, `<module>_avx2.cpp`, behind one table
// of function pointers picked once, at first use, from this check.

namespace quorbel::av {

// True when the processor runs AVX2 and FMA instructions and the environment
// does not ask for the plain loops: QUORBEL_NO_AVX2=1 makes a machine with
// AVX2 run the loops a processor without it runs. Read once per process.
bool cpuHasAvx2();

} // namespace quorbel::av
