// The libFuzzer entry of one target: the build names its body in PIXADRO_FUZZ_BODY.
#include "FuzzTargets.h"

#include <QtGlobal>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers' warnings about damaged input would fill the log at every run; a fatal message still aborts.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::PIXADRO_FUZZ_BODY(data, size);
}
