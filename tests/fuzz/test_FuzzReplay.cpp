#include "fuzz/FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every seed of a fuzz target and every input a fuzz run once found fault with goes through the target's body
// again, under the sanitizers of the test build: a crash, a leak, an exception the reader does not promise or a
// broken promise fails the test.
namespace {

class FuzzReplay : public ::testing::TestWithParam<fuzz::FuzzTarget> {};

QFileInfoList inputsOf(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST_P(FuzzReplay, SeedsAndRegressionsPassTheBody) {
    const fuzz::FuzzTarget target = GetParam();
    const QString root = QStringLiteral(PIXADRO_SOURCE_DIR "/tests/fuzz/");
    const QFileInfoList seeds = inputsOf(root + QStringLiteral("corpus/") + QLatin1String(target.name));
    ASSERT_FALSE(seeds.isEmpty()) << "every target has seeds: " << target.name;
    QFileInfoList inputs = seeds;
    inputs += inputsOf(root + QStringLiteral("regressions/") + QLatin1String(target.name));
    for (const QFileInfo& input : inputs) {
        SCOPED_TRACE(input.filePath().toStdString());
        QFile file(input.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // An exact copy, so that a read one byte past the input is caught.
        const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        EXPECT_EQ(target.run(exact.data(), exact.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::ValuesIn(fuzz::fuzzTargets().begin(), fuzz::fuzzTargets().end()),
                         [](const ::testing::TestParamInfo<fuzz::FuzzTarget>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
