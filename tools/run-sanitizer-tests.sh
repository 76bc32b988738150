#!/usr/bin/env bash
# Builds the test suite with the compiler's run-time checkers and runs it:
#   address  the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#            (with leak detection), in build-asan/
#   thread   the processor and editor tests, and the built plug-ins driven out
#            of order from two threads (hostcalls, but for the single-threaded
#            long-call table), under ThreadSanitizer, in build-tsan/
# Any report ends the offending process with a failure, so any report fails
# the run. Arguments choose the passes (default: both); SORVANE_JOBS sets the
# build and test parallelism; SORVANE_SANITIZER_BUILD_PREFIX replaces the
# "build-" of the folder names.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

jobs="${SORVANE_JOBS:-$(nproc)}"
passes=("$@")
[ ${#passes[@]} -gt 0 ] || passes=(address thread)

suppressions="$PWD/tests/sanitizers"
prefix="${SORVANE_SANITIZER_BUILD_PREFIX:-build-}"

configure_and_build() {
    local dir="$1" flags="$2"
    shift 2
    local targets=("$@")
    # Optimised lightly: the checkers report more precisely at -O1 and the
    # framework compiles much faster than with the -O3 that the Release
    # type adds.
    cmake -B "$dir" -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DSORVANE_BUILD_BENCHMARKS=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$flags"
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$jobs"
    fi
}

run_suite() {
    local dir="$1"
    shift
    # -noreset: the server otherwise resets whenever its last client leaves and
    # drops a client that connects meanwhile; with tests starting and ending in
    # parallel, now and then one died of SIGPIPE inside XOpenDisplay.
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

common_flags="-fno-omit-frame-pointer"

for pass in "${passes[@]}"; do
    start=$(date +%s)
    case "$pass" in
        address)
            # halt_on_error and -fno-sanitize-recover make every finding fatal.
            export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:suppressions=$suppressions/asan.supp"
            export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
            export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp"
            configure_and_build "${prefix}asan" \
                "$common_flags -fsanitize=address,undefined -fno-sanitize-recover=all"
            run_suite "${prefix}asan"
            ;;
        thread)
            export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp"
            configure_and_build "${prefix}tsan" "$common_flags -fsanitize=thread" processor_tests editor_tests hostcalls_tests
            # The long-call table makes its calls on one thread and runs in
            # the address pass; here it would only cost time.
            run_suite "${prefix}tsan" -L '^(processor|editor|hostcalls)$' -E 'Vst3LongerThanAnnounced'
            ;;
        *)
            echo "unknown pass '$pass' (address or thread)" >&2
            exit 2
            ;;
    esac
    echo "sanitizer pass '$pass' took $(( $(date +%s) - start )) s"
done
