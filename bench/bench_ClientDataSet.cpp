// Loading a wide table into a client dataset against reading the same rows straight from the Firebird
// client library (the floor: every value turned into the form the dataset keeps, and nothing kept), in
// the same run. Prints that ratio, the memory each row holds, and a plain QSqlQuery's ratio for reference.
#include "BenchDatabase.h"
#include "DatasetForm.h"
#include "Interleaved.h"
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

// Reads the whole table through a plain QSqlQuery, every value fetched as a QVariant.
void qsqlIterate(QSqlDatabase& db) {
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
    if (rows != Rows)
        std::exit(1);
}

// The floor: the ISC API by hand on an open attachment. One transaction, prepare, fetch every row and turn
// every value into the form the client dataset keeps it in, keeping none of them.
class RawFetch {
public:
    RawFetch() {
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
        isc_attach_database(m_status, 0, path.constData(), &m_db, short(dpb.size()), dpb.data());
        check("attach");
    }
    ~RawFetch() { isc_detach_database(m_status, &m_db); }

    void operator()() {
        isc_tr_handle tr = 0;
        static char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                             isc_tpb_nowait};
        isc_start_transaction(m_status, &tr, 1, &m_db, short(sizeof tpb), tpb);
        check("start");
        isc_stmt_handle st = 0;
        isc_dsql_allocate_statement(m_status, &m_db, &st);
        std::vector<char> area(XSQLDA_LENGTH(16));
        auto* out = reinterpret_cast<XSQLDA*>(area.data());
        out->version = SQLDA_VERSION1;
        out->sqln = 16;
        const QByteArray sql = Select.toUtf8();
        isc_dsql_prepare(m_status, &tr, &st, 0, sql.constData(), 3, out);
        check("prepare");
        std::vector<std::vector<char>> data(size_t(out->sqld));
        std::vector<short> nulls(size_t(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR& v = out->sqlvar[i];
            data[size_t(i)].resize(size_t(v.sqllen) + 2);
            v.sqldata = data[size_t(i)].data();
            v.sqlind = &nulls[size_t(i)];
        }
        isc_dsql_execute(m_status, &tr, &st, 1, nullptr);
        check("execute");
        int rows = 0;
        while (isc_dsql_fetch(m_status, &st, 1, out) == 0) {
            for (int i = 0; i < out->sqld; ++i)
                m_form.convert(out->sqlvar[i]);
            ++rows;
        }
        isc_dsql_free_statement(m_status, &st, DSQL_drop);
        isc_commit_transaction(m_status, &tr);
        if (rows != Rows)
            std::exit(1);
    }

private:
    void check(const char* what) {
        if (m_status[0] == 1 && m_status[1]) {
            char text[512];
            const ISC_STATUS* p = m_status;
            fb_interpret(text, sizeof text, &p);
            std::fprintf(stderr, "%s: %s\n", what, text);
            std::exit(1);
        }
    }
    ISC_STATUS_ARRAY m_status{};
    DatasetForm m_form;
    isc_db_handle m_db = 0;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    gPath = dir.filePath(QStringLiteral("bench.fdb"));
    createDatabase(gPath);

    RawFetch bruto;
    TSQLConnection connection;
    connection.Params.SetValues(QStringLiteral("Database"), gPath);
    connection.Params.SetValues(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.Params.SetValues(QStringLiteral("Password"), QStringLiteral("masterkey"));
    // The dataset is measured, not reconnecting: the link stays open as for the raw fetch.
    connection.KeepConnection = true;
    connection.Open();
    TDataSetChain chain(&connection, QStringLiteral("Larga"), Select);
    // Loading and letting go again: the rows are freed inside the time, as the raw fetch frees its buffers.
    auto carregar = [&] {
        chain.cds.Open();
        if (chain.cds.RecordCount() != Rows)
            std::exit(1);
        chain.cds.Close();
    };
    printGoal("client dataset load / raw client-library fetch (100,000 rows, 16 columns)",
              interleaved("load", 9, carregar, [&] { bruto(); }), "at most", 1.3);

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("raw"));
        db.setDatabaseName(gPath);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(QStringLiteral("masterkey"));
        db.open();
        const InterleavedRatio r = interleaved(
            "qsql", 5, [&] { qsqlIterate(db); }, [&] { bruto(); });
        printReference("plain QSqlQuery iteration / raw client-library fetch", r);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));

    // The memory the rows hold: the heap in use with the rows loaded against without them.
    std::vector<double> porLinha;
    for (int i = 0; i < 3; ++i) {
        const size_t antes = heapInUse();
        chain.cds.Open();
        porLinha.push_back(double(heapInUse() - antes) / Rows);
        chain.cds.Close();
    }
    printValueGoal("memory per row held by the client dataset, bytes", porLinha, "at most", 200);
    benchmark::Shutdown();
    return 0;
}
