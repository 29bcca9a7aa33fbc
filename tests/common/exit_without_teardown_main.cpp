// Test main for programs that use Qt Multimedia's sound back end. Qt 6.4 tears that back end
// down in an exit handler that can race its own PulseAudio mainloop thread and crash after
// every test has passed, so this main ends the process without running exit handlers. Leaks
// are checked explicitly first, since the sanitizer's own check is such a handler.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0 && result == 0) {
        result = 1;
    }
#endif
    std::fflush(nullptr);
    std::_Exit(result);
}
