// The losses report by period (two grouped passes filled into the in-memory table) over 100,000 order lines
// and 5,000 returned items, against one SQL query computing the same table (a full outer join of the two
// grouped passes) fetched through the Firebird client library, in the same run; and the peak memory the
// report adds for half and for all of the lines.
#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "DatasetForm.h"
#include "Interleaved.h"
#include "Workstation.h"

#include "platform/core/MessageService.h"
#include "platform/data/FbClient.h"
#include "reports/uDmRelatorios.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int Linhas = 100000;
constexpr int Devolvidos = 5000;
constexpr int Clientes = 100;
constexpr int Produtos = 40;
QTemporaryDir* gDir = nullptr;

namespace fb = platform::data::fb;

// Order lines spread over 2025 in date order: the first half of the lines falls in January to June.
struct Banco {
    Banco() {
        caminho = gDir->filePath(QStringLiteral("quebras.fdb"));
        createBenchDatabase(caminho, true);
        fb::Attachment a;
        a.attach({caminho, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), {}});
        fb::Transaction t(a);
        t.start();
        // The block names its own variables with colons: it goes to the client library as it stands.
        fb::Statement s(a);
        s.prepare(t, QStringLiteral(
                         "execute block as declare i integer = 1; declare d date; begin "
                         "while (i <= %1) do begin insert into CADASTRO (CODCAD, NOME, FANTASIA, ATIVO) values (:i, "
                         "'CLIENTE ' || :i, 'FANTASIA ' || :i, 'S'); i = i + 1; end "
                         "i = 0; while (i < %2) do begin d = dateadd(day, (i * 364) / %2, date '2025-01-01'); "
                         "if (mod(i, 10) = 0) then insert into PEDIDO (NR_INTEG, COD_CLI, DATA_EMI) values "
                         "(lpad(:i / 10, 10, '0'), 1 + mod(:i / 10, %1), :d); "
                         "insert into ITENS_PD (ID, NR_INTEG, COD_PRO, DESCRICAO, QTDE, QNTDE_A, PC_UNIT, PC_TOTAL) "
                         "values (:i, lpad(:i / 10, 10, '0'), lpad(1 + mod(:i * 7, %3), 6, '0'), 'PRODUTO ' || "
                         "(1 + mod(:i * 7, %3)), 1 + mod(:i, 9), 2 + mod(:i, 9), 2.5, 2.5 * (1 + mod(:i, 9))); "
                         "i = i + 1; end "
                         "i = 0; while (i < %4) do begin d = dateadd(day, (i * 364) / %4, date '2025-01-01'); "
                         "insert into DEVOLUCAO (NR_INTEG, COD_CLI, DATA) values (lpad(:i, 10, '0'), 1 + mod(:i, "
                         "%1), :d); insert into ITENS_DV (ID, NR_INTEG, COD_PRO, DESCRICAO, QTDE) values (:i, "
                         "lpad(:i, 10, '0'), lpad(1 + mod(:i * 3, %3), 6, '0'), 'PRODUTO ' || (1 + mod(:i * 3, "
                         "%3)), 1); i = i + 1; end end")
                         .arg(Clientes)
                         .arg(Linhas)
                         .arg(Produtos)
                         .arg(Devolvidos));
        s.execute(t);
        t.commit();
        connectBenchDatabase(estacao, caminho);
        relatorios = std::make_unique<TdmRelatorios>();
        dmRelatorios = relatorios.get();
    }
    ~Banco() {
        dmRelatorios = nullptr;
        relatorios.reset();
    }
    QString caminho;
    Workstation estacao;
    std::unique_ptr<TdmRelatorios> relatorios;
};

std::unique_ptr<Banco> gBanco;
Banco& banco() {
    if (!gBanco)
        gBanco = std::make_unique<Banco>();
    return *gBanco;
}

const QDate Inicio(2025, 1, 1);
const QDate Fim(2025, 12, 31);
const QDate MeioDoAno(2025, 6, 30);

void relatorio(Banco& b) {
    b.relatorios->pMontarRelQuebras(Inicio, Fim, QString(), QString(), false);
    if (b.relatorios->cdsRelQuebra.RecordCount() < Produtos)
        std::exit(1);
}

// The same table in one statement: the sales and the returns grouped apart, put together and summed per
// customer and product.
const QString UmaConsulta = QStringLiteral(
    "select u.cod_cli, max(u.nome) as nome, u.cod_pro, max(u.descricao) as descricao, sum(u.total) as qtdeTotal, "
    "sum(u.quebra) as qtdeQuebra, sum(u.corte) as qtdeCorde, sum(u.valor) / nullif(sum(u.total), 0) as media from "
    "(select a.cod_cli, c.fantasia as nome, b.cod_pro, b.descricao, sum(b.qtde) as total, cast(0 as numeric(18,4)) "
    "as quebra, maxvalue(sum(b.qntde_a) - sum(b.qtde), 0) as corte, cast(sum(b.pc_total) as numeric(18,4)) as valor "
    "from PEDIDO a inner join ITENS_PD b on a.nr_integ = b.nr_integ inner join CADASTRO c on a.cod_cli = c.codcad "
    "where a.data_emi between ? and ? group by b.cod_pro, a.cod_cli, c.fantasia, b.descricao having sum(b.qtde) > 0 "
    "union all "
    "select a.cod_cli, c.fantasia, b.cod_pro, b.descricao, 0, sum(b.qtde), 0, 0 from DEVOLUCAO a inner join "
    "ITENS_DV b on a.nr_integ = b.nr_integ inner join CADASTRO c on a.cod_cli = c.codcad where a.data between ? "
    "and ? group by a.cod_cli, b.cod_pro, b.descricao, c.fantasia) u group by u.cod_cli, u.cod_pro order by 1");

// Runs the one statement over the period through the client library, reading every column as it arrives;
// answers the number of lines.
int consultaDireta(fb::Attachment& a, const QDate& ini, const QDate& fim) {
    DatasetForm forma;
    fb::Transaction t(a);
    t.start({true, 0});
    fb::Statement s(a);
    s.prepare(t, UmaConsulta);
    s.bind(0, ini);
    s.bind(1, fim);
    s.bind(2, ini);
    s.bind(3, fim);
    s.execute(t);
    int linhas = 0;
    while (s.fetch()) {
        for (int i = 0; i < s.columnCount(); ++i)
            forma.convert(s.rawVar(i));
        ++linhas;
    }
    t.commit();
    return linhas;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    platform::installMessageService(std::make_shared<Silencio>());
    QTemporaryDir dir;
    gDir = &dir;

    Banco& b = banco();
    fb::Attachment a;
    a.attach({b.caminho, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), {}});
    // The embedded engine runs in this process: its page cache is filled first by the one statement over the
    // whole year, so what grows afterwards is the report's own memory.
    const int linhasConsulta = consultaDireta(a, Inicio, Fim);

    // Memory: the peak over the resident size at a reset, for half of the lines and for all of them.
    auto crescimento = [&](const QDate& fim) {
        freshHeap();
        const double antes = residentMb();
        resetPeakResident();
        b.relatorios->pMontarRelQuebras(Inicio, fim, QString(), QString(), false);
        const double pico = peakResidentMb() - antes;
        b.relatorios->cdsRelQuebra.Close();
        return pico;
    };
    std::vector<double> metade, todas;
    for (int i = 0; i < 3; ++i) {
        metade.push_back(crescimento(MeioDoAno));
        todas.push_back(crescimento(Fim));
    }

    relatorio(b);
    const int linhasTabela = b.relatorios->cdsRelQuebra.RecordCount();
    const InterleavedRatio r = interleaved(
        "losses", 5, [&] { relatorio(b); },
        [&] {
            if (consultaDireta(a, Inicio, Fim) < Produtos)
                std::exit(1);
        });
    printGoal("losses report by period / one SQL query computing the same table (100,000 lines, 5,000 returns)", r,
              "at most", 2);
    std::printf("lines: %d in the table, %d from the one statement\n", linhasTabela, linhasConsulta);
    printValue("peak memory growth of the losses report over 50,000 lines, MB", metade);
    printValue("peak memory growth of the losses report over 100,000 lines, MB", todas);
    std::fflush(stdout);
    gBanco.reset();
    benchmark::Shutdown();
    return 0;
}
