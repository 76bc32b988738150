// Marks both processBlock entries of the processor as real-time context for
// clang's RealtimeSanitizer, without touching the processor's code: the link
// of the sanitizer build redirects every call of them here (--wrap), and we
// call the real entry between __rtsan_realtime_enter and _exit. Whatever they
// then do that may block or allocate is reported with its stack. The real
// entries are weak references so that executables without the processor
// (CMake's compiler checks) still link with the same flags.
// Built only by tools/realtime-sanitizer.sh.

// The runtime's entry points for marking real-time context; clang inserts
// the same calls around functions declared [[clang::nonblocking]].
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

#define SORVANE_PROCESS_FLOAT  _ZN21SorvaneAudioProcessor12processBlockERN4juce11AudioBufferIfEERNS0_10MidiBufferE
#define SORVANE_PROCESS_DOUBLE _ZN21SorvaneAudioProcessor12processBlockERN4juce11AudioBufferIdEERNS0_10MidiBufferE

#define SORVANE_JOIN2(a, b) a##b
#define SORVANE_JOIN(a, b) SORVANE_JOIN2 (a, b)

#define SORVANE_WRAP(symbol)                                                   \
    extern "C" __attribute__ ((weak)) void SORVANE_JOIN (__real_, symbol) (void*, void*, void*); \
    extern "C" void SORVANE_JOIN (__wrap_, symbol) (void* self, void* buffer, void* midi) \
    {                                                                          \
        __rtsan_realtime_enter();                                              \
        SORVANE_JOIN (__real_, symbol) (self, buffer, midi);                   \
        __rtsan_realtime_exit();                                               \
    }

SORVANE_WRAP (SORVANE_PROCESS_FLOAT)
SORVANE_WRAP (SORVANE_PROCESS_DOUBLE)
