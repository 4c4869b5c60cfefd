// Loading a wide table into a client dataset against reading the same rows straight from the Firebird
// client library (the floor: every value converted to its C type and nothing kept), in the same run.
// Prints that ratio, the memory each row holds, and a plain QSqlQuery's ratio for reference.
#include "BenchDatabase.h"
#include "platform/data/DataSetChain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <malloc.h>

#include <cstring>
#include <ctime>

#include <cstdio>
#include <map>

using namespace platform::data;

namespace {

constexpr int Rows = 100000;
QString gPath;
const QString Select = QStringLiteral("select * from LARGA");

void createDatabase(const QString& path) {
    createBenchDatabase(path, true);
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

// The floor: the ISC API by hand. Attach, one transaction, prepare, fetch every row and read every
// column into a C value.
void BM_RawClientLibraryFetch(benchmark::State& state) {
    ISC_STATUS_ARRAY status;
    auto check = [&](const char* what) {
        if (status[0] == 1 && status[1]) {
            char text[512];
            const ISC_STATUS* p = status;
            fb_interpret(text, sizeof text, &p);
            std::fprintf(stderr, "%s: %s\n", what, text);
            std::exit(1);
        }
    };
    isc_db_handle db = 0;
    std::string dpb = {char(isc_dpb_version1)};
    auto add = [&](char tag, const std::string& value) {
        dpb += tag;
        dpb += char(value.size());
        dpb += value;
    };
    add(isc_dpb_user_name, "SYSDBA");
    add(isc_dpb_password, "masterkey");
    add(isc_dpb_lc_ctype, "UTF8");
    const QByteArray path = gPath.toUtf8();
    isc_attach_database(status, 0, path.constData(), &db, short(dpb.size()), dpb.data());
    check("attach");
    const std::vector<char> outBuffer(XSQLDA_LENGTH(16));
    for (auto _ : state) {
        isc_tr_handle tr = 0;
        static char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                             isc_tpb_nowait};
        isc_start_transaction(status, &tr, 1, &db, short(sizeof tpb), tpb);
        check("start");
        isc_stmt_handle st = 0;
        isc_dsql_allocate_statement(status, &db, &st);
        std::vector<char> area(XSQLDA_LENGTH(16));
        auto* out = reinterpret_cast<XSQLDA*>(area.data());
        out->version = SQLDA_VERSION1;
        out->sqln = 16;
        const QByteArray sql = Select.toUtf8();
        isc_dsql_prepare(status, &tr, &st, 0, sql.constData(), 3, out);
        check("prepare");
        std::vector<std::vector<char>> data(size_t(out->sqld));
        std::vector<short> nulls(size_t(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR& v = out->sqlvar[i];
            data[size_t(i)].resize(size_t(v.sqllen) + 2);
            v.sqldata = data[size_t(i)].data();
            v.sqlind = &nulls[size_t(i)];
        }
        isc_dsql_execute(status, &tr, &st, 1, nullptr);
        check("execute");
        int rows = 0;
        char text[512];
        while (isc_dsql_fetch(status, &st, 1, out) == 0) {
            for (int i = 0; i < out->sqld; ++i) {
                const XSQLVAR& v = out->sqlvar[i];
                if (*v.sqlind == -1)
                    continue;
                switch (v.sqltype & ~1) {
                case SQL_VARYING: {
                    short n;
                    std::memcpy(&n, v.sqldata, 2);
                    std::memcpy(text, v.sqldata + 2, size_t(n));
                    benchmark::DoNotOptimize(text);
                    break;
                }
                case SQL_TEXT:
                    std::memcpy(text, v.sqldata, size_t(v.sqllen));
                    benchmark::DoNotOptimize(text);
                    break;
                case SQL_LONG:
                    benchmark::DoNotOptimize(*reinterpret_cast<const ISC_LONG*>(v.sqldata));
                    break;
                case SQL_INT64:
                    benchmark::DoNotOptimize(*reinterpret_cast<const ISC_INT64*>(v.sqldata));
                    break;
                case SQL_DOUBLE:
                    benchmark::DoNotOptimize(*reinterpret_cast<const double*>(v.sqldata));
                    break;
                case SQL_TYPE_DATE: {
                    struct tm t;
                    isc_decode_sql_date(reinterpret_cast<const ISC_DATE*>(v.sqldata), &t);
                    benchmark::DoNotOptimize(t);
                    break;
                }
                case SQL_TIMESTAMP: {
                    struct tm t;
                    isc_decode_timestamp(reinterpret_cast<const ISC_TIMESTAMP*>(v.sqldata), &t);
                    benchmark::DoNotOptimize(t);
                    break;
                }
                default:
                    break;
                }
            }
            ++rows;
        }
        isc_dsql_free_statement(status, &st, DSQL_drop);
        isc_commit_transaction(status, &tr);
        if (rows != Rows) {
            state.SkipWithError("wrong row count");
            break;
        }
    }
    isc_detach_database(status, &db);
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

BENCHMARK(BM_RawClientLibraryFetch)->Unit(benchmark::kMillisecond)->Iterations(8);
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
    const double floor = reporter.times["BM_RawClientLibraryFetch/iterations:8"];
    const double qsql = reporter.times["BM_QSqlQueryIterate/iterations:8"];
    const double cds = reporter.times["BM_ClientDataSetOpen/iterations:8"];
    if (floor > 0) {
        std::printf("\nclient dataset load / raw client-library fetch (100,000 rows, 16 columns): %.2f (goal: at most "
                    "1.3)\n",
                    cds / floor);
        std::printf("plain QSqlQuery iteration / raw client-library fetch, for reference: %.2f\n", qsql / floor);
    }
    std::printf("memory per row held by the client dataset: %.0f bytes (goal: at most 400)\n",
                reporter.counters["bytes_per_row"]);
    benchmark::Shutdown();
    return 0;
}
