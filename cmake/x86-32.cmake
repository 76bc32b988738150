# Every 32-bit x86 build computes doubles in SSE2 registers, as x86-64 does.
# By default 32-bit GCC computes on the x87 unit with 80-bit intermediates,
# and the output would no longer match the other builds bit for bit.
string(APPEND CMAKE_C_FLAGS_INIT   " -msse2 -mfpmath=sse")
string(APPEND CMAKE_CXX_FLAGS_INIT " -msse2 -mfpmath=sse")
