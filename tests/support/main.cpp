#include "platform/widgets/Application.h"

#include <gtest/gtest.h>

// LeakSanitizer's end-of-process tracer crashes in a process that holds the
// embedded Firebird engine's threads and libcurl's TLS libraries; the other
// AddressSanitizer checks stay on. Read by the sanitizer runtime at start-up.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    platform::widgets::TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
