#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// Makes a fresh database for a benchmark with the project's script (schema only when empty is set, else
// with the demo data); a failure ends the benchmark.
inline void createBenchDatabase(const QString& path, bool empty) {
    QProcess p;
    QStringList args{path};
    if (empty)
        args << QStringLiteral("--empty");
    p.start(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/create-database"), args);
    p.waitForFinished(180000);
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "create-database failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

// Connects a workstation to a benchmark's database and keeps the link open between runs; a failure ends the
// benchmark.
template <class Workstation> void connectBenchDatabase(Workstation& workstation, const QString& path) {
    if (!workstation.connectLocal(path)) {
        std::fprintf(stderr, "could not connect to %s\n", qPrintable(path));
        std::exit(1);
    }
    workstation.connectionModule.FBConnection.KeepConnection = true;
}
