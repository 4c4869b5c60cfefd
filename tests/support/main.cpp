#include "platform/widgets/Application.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// LeakSanitizer's end-of-process tracer crashes in a process that holds the
// embedded Firebird engine's threads and libcurl's TLS libraries; the browser
// engine of the help pages (Debian's build of Qt WebEngine) frees some of its
// own objects with a sized delete of another size, which the sanitizer takes
// for a mismatch. The other AddressSanitizer checks stay on. Read by the
// sanitizer runtime at start-up.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:new_delete_type_mismatch=0";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A program folder that cannot take the settings sends them to the user's folder: in tests, and the
    // programs they start, one of the run's own, never the real user's.
    QTemporaryDir configuracaoDoUsuario;
    if (!configuracaoDoUsuario.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuracaoDoUsuario.path()));
    platform::widgets::TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
