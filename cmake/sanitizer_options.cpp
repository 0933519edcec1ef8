// The sanitizers' options for every test program, built in so that they hold however a test
// is started (by CTest, by hand, under a debugger): the sanitizer runtimes ask for these at
// start. A runtime that is not linked in never asks.
#define ZMT_EXPORT extern "C" __attribute__((visibility("default"), used))

ZMT_EXPORT const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1";
}

ZMT_EXPORT const char* __lsan_default_options() {
    return "suppressions=" ZMT_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

ZMT_EXPORT const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

ZMT_EXPORT const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" ZMT_TSAN_SUPPRESSIONS;
}
