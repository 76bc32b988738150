# Every 32-bit x86 build: double arithmetic in SSE2 registers, as on x86-64.
# By default 32-bit GCC computes on the x87 unit with 80-bit intermediates,
# and the output would no longer match the other builds bit for bit.
string(APPEND CMAKE_C_FLAGS_INIT   " -msse2 -mfpmath=sse")
string(APPEND CMAKE_CXX_FLAGS_INIT " -msse2 -mfpmath=sse")
