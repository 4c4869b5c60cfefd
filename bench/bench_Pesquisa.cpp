// One search of the product lookup (query, load into the product dataset, sort indexes, count) over
// 50,000 products against fetching the same statement straight through the Firebird client library, in
// the same run; and the median time of a one-letter search.
#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "Workstation.h"

#include "lookups/uFrPesqProdutos.h"
#include "platform/core/MessageService.h"
#include "platform/data/FbClient.h"
#include "registry/uDmPesquisa.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr int Produtos = 50000;
QTemporaryDir* gDir = nullptr;

// Messages (the stored configuration of an empty database reports every missing entry) go nowhere.

struct Banco {
    Banco() {
        caminho = gDir->filePath(QStringLiteral("produtos.fdb"));
        createBenchDatabase(caminho, true);
        connectBenchDatabase(estacao, caminho);
        // The block names its own variables with colons: it goes to the client library as it stands.
        namespace fb = platform::data::fb;
        fb::Attachment a;
        a.attach({caminho, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), {}});
        fb::Transaction t(a);
        t.start();
        fb::Statement s(a);
        // Descriptions start with every letter in turn: a one-letter search finds one product in 26.
        s.prepare(
            t,
            QStringLiteral(
                "execute block as declare i integer = 1; begin while (i <= %1) do begin "
                "insert into PRODUTO (ID, CODIGO, DESCRICAO, COD_BARRA, TIPO_PROD, UNIDADE, PC_CUSTO, PRECO, SALDO, "
                "ATIVO, NR_INTEG) values (:i, lpad(:i, 6, '0'), ascii_char(65 + mod(:i, 26)) || ' PRODUTO DE TESTE ' "
                "|| "
                ":i, '789' || lpad(:i, 10, '0'), 'PR', 'UN', :i * 0.5, :i * 0.75, mod(:i, 100), 'S', lpad(:i, 10, "
                "'0')); i = i + 1; end end")
                .arg(Produtos));
        s.execute(t);
        t.commit();
        searchModule = std::make_unique<TdmPesquisa>();
        dmPesquisa = searchModule.get();
        dialogo = std::make_unique<TfrPesqProdutos>();
        dialogo->rbDescricao->setChecked(true);
        dialogo->rbInicio->setChecked(true);
    }
    ~Banco() {
        dialogo.reset();
        dmPesquisa = nullptr;
        searchModule.reset();
    }
    QString caminho;
    Workstation estacao;
    std::unique_ptr<TdmPesquisa> searchModule;
    std::unique_ptr<TfrPesqProdutos> dialogo;
};

std::unique_ptr<Banco> gBanco;
Banco& banco() {
    if (!gBanco)
        gBanco = std::make_unique<Banco>();
    return *gBanco;
}

const QString Letra = QStringLiteral("M");

void BM_PesquisaDoDialogo(benchmark::State& state) {
    Banco& b = banco();
    b.dialogo->edtConteudo->blockSignals(true);
    b.dialogo->edtConteudo->setText(Letra);
    b.dialogo->edtConteudo->blockSignals(false);
    for (auto _ : state) {
        b.dialogo->acPesquisa();
        if (dmPesquisa->cdsPesqProduto.RecordCount() < Produtos / 30) {
            state.SkipWithError("too few rows found");
            break;
        }
    }
}

// The same statement and value, fetched through the client library: every column read as it arrives.
void BM_MesmaConsultaDireta(benchmark::State& state) {
    Banco& b = banco();
    b.dialogo->edtConteudo->blockSignals(true);
    b.dialogo->edtConteudo->setText(Letra);
    b.dialogo->edtConteudo->blockSignals(false);
    b.dialogo->acPesquisa();
    const platform::data::ParsedSql texto = platform::data::parseSqlParams(dmPesquisa->cdsPesqProduto.CommandText());
    const QVariant valor = dmPesquisa->cdsPesqProduto.Params[0].Value();
    namespace fb = platform::data::fb;
    fb::Attachment a;
    a.attach({b.caminho, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), {}});
    char copia[512];
    for (auto _ : state) {
        fb::Transaction t(a);
        t.start({true, 0});
        fb::Statement s(a);
        s.prepare(t, texto.text);
        s.bind(0, valor);
        s.execute(t);
        int linhas = 0;
        while (s.fetch()) {
            for (int i = 0; i < s.columnCount(); ++i) {
                const XSQLVAR& v = s.rawVar(i);
                if (*v.sqlind != -1)
                    std::memcpy(copia, v.sqldata, size_t(std::min<int>(v.sqllen, sizeof copia)));
            }
            benchmark::DoNotOptimize(copia);
            ++linhas;
        }
        t.commit();
        if (linhas < Produtos / 30) {
            state.SkipWithError("too few rows found");
            break;
        }
    }
}

BENCHMARK(BM_MesmaConsultaDireta)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PesquisaDoDialogo)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::installMessageService(std::make_shared<Silencio>());
    QTemporaryDir dir;
    gDir = &dir;
    benchmark::Initialize(&argc, argv);
    Relator relator;
    benchmark::RunSpecifiedBenchmarks(&relator);
    const double direta = relator.medianas["BM_MesmaConsultaDireta"];
    const double dialogo = relator.medianas["BM_PesquisaDoDialogo"];
    if (direta > 0)
        std::printf("\nproduct lookup search of one letter / the same query through the client library (50,000 "
                    "products): %.2f (goal: at most 1.5)\n",
                    dialogo / direta);
    std::printf("median time of a one-letter search: %.1f ms\n", dialogo);
    gBanco.reset();
    benchmark::Shutdown();
    return 0;
}
