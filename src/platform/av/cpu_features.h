#pragma once
// Which instruction sets the pixel loops may use. Each module with vector
// loops keeps them in a file of its own, `<module>_avx2.cpp`, behind one table
// of function pointers picked once, at first use, from this check.

namespace quorbel::av {

// True when the processor runs AVX2 and FMA instructions and the environment
// does not ask for the plain loops: QUORBEL_NO_AVX2=1 makes a machine with
// AVX2 run the loops a processor without it runs. Read once per process.
bool cpuHasAvx2();

// A module's vector table where *_avx2.cpp files are built (x86-64), else
// null. QUORBEL_HAVE_AVX2 is the one guard of the vector code, and it is
// looked at here alone.
#if QUORBEL_HAVE_AVX2
#define QUORBEL_AVX2_TABLE(table) (&(table))
#else
#define QUORBEL_AVX2_TABLE(table) nullptr
#endif

// The table a module runs: its vector one (null where not built) when
// cpuHasAvx2(), else its plain one.
template <typename Table>
const Table& pickKernels(const Table& plain, const Table* avx2)
{
    return avx2 && cpuHasAvx2() ? *avx2 : plain;
}

} // namespace quorbel::av
