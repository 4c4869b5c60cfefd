// Loading a wide table into a client dataset against reading the same rows
// with a plain QSqlQuery, in the same run. Prints the ratio and memory per row.
#include "platform/data/DataSetChain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>

using namespace platform::data;

namespace {

constexpr int Rows = 100000;
QString gPath;
const QString Select = QStringLiteral("select * from LARGA");

void createDatabase(const QString& path) {
    QProcess p;
    p.start(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/create-database"), {path, QStringLiteral("--empty")});
    p.waitForFinished(120000);
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "create-database failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("setup"));
    db.setDatabaseName(path);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(QStringLiteral("masterkey"));
    db.open();
    QSqlQuery q(db);
    auto run = [&](const QString& sql) {
        if (!q.exec(sql)) {
            std::fprintf(stderr, "setup failed: %s\n", qPrintable(q.lastError().text()));
            std::exit(1);
        }
    };
    run(QStringLiteral("create table LARGA (ID integer not null primary key, CODIGO varchar(15), "
                       "DESCRICAO varchar(60), UNIDADE char(3), GRUPO integer, PRECO numeric(18,4), "
                       "CUSTO numeric(18,4), ESTOQUE numeric(18,2), PESO double precision, "
                       "CADASTRO date, ALTERADO timestamp, ATIVO char(1), NCM varchar(10), "
                       "CFOP varchar(5), ORIGEM integer, OBS varchar(100))"));
    db.transaction();
    run(QStringLiteral(
            "execute block as declare i integer = 0; begin while (i < %1) do begin "
            "insert into LARGA values (:i, 'P' || :i, 'Produto de demonstração número ' || :i, 'UN', mod(:i, 50), "
            ":i * 1.2345, :i * 0.9, mod(:i, 1000) + 0.25, :i / 7.0, dateadd(mod(:i, 3000) day to date '2015-01-01'), "
            "current_timestamp, 'S', '0901.21.00', '5102', 0, 'observação ' || :i); i = i + 1; end end")
            .arg(Rows));
    q.finish();
    db.commit();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
}

size_t heapInUse() {
    return mallinfo2().uordblks;
}

void BM_QSqlQueryIterate(benchmark::State& state) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("raw"));
    db.setDatabaseName(gPath);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(QStringLiteral("masterkey"));
    db.open();
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(Select);
        const int n = q.record().count();
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(q.value(i));
            ++rows;
        }
        if (rows != Rows) {
            state.SkipWithError("wrong row count");
            break;
        }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

void BM_ClientDataSetOpen(benchmark::State& state) {
    TSQLConnection connection;
    connection.Params.SetValues(QStringLiteral("Database"), gPath);
    connection.Params.SetValues(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.Params.SetValues(QStringLiteral("Password"), QStringLiteral("masterkey"));
    // Measure the dataset, not reconnecting: the link stays open as for the raw query.
    connection.KeepConnection = true;
    connection.Open();
    TDataSetChain chain(&connection, QStringLiteral("Larga"), Select);
    double bytesPerRow = 0;
    for (auto _ : state) {
        // The heap is measured outside the timed part: walking it costs time of its own.
        state.PauseTiming();
        size_t before = heapInUse();
        state.ResumeTiming();
        chain.cds.Open();
        state.PauseTiming();
        size_t after = heapInUse();
        state.ResumeTiming();
        bytesPerRow = double(after - before) / Rows;
        if (chain.cds.RecordCount() != Rows) {
            state.SkipWithError("wrong row count");
            break;
        }
        state.PauseTiming();
        chain.cds.Close();
        state.ResumeTiming();
    }
    state.counters["bytes_per_row"] = bytesPerRow;
}

BENCHMARK(BM_QSqlQueryIterate)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ClientDataSetOpen)->Unit(benchmark::kMillisecond)->Iterations(8);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
            for (const auto& [name, counter] : r.counters)
                counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, counters;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    gPath = dir.filePath(QStringLiteral("bench.fdb"));
    createDatabase(gPath);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double raw = reporter.times["BM_QSqlQueryIterate/iterations:8"];
    double cds = reporter.times["BM_ClientDataSetOpen/iterations:8"];
    if (raw > 0)
        std::printf(
            "\nclient dataset load / plain QSqlQuery iteration (100,000 rows, 16 columns): %.2f (goal: at most 1.5)\n",
            cds / raw);
    std::printf("memory per row held by the client dataset: %.0f bytes\n", reporter.counters["bytes_per_row"]);
    benchmark::Shutdown();
    return 0;
}
