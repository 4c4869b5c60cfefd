// One search of the product lookup (query, load into the product dataset, sort indexes, count) over
// 50,000 products against fetching the same statement straight through the Firebird client library, in
// the same run, with the medians of both.
#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "DatasetForm.h"
#include "Interleaved.h"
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

// The same statement and value, fetched through the client library: every value turned into the
// dataset's form as it arrives.
class MesmaConsultaDireta {
public:
    explicit MesmaConsultaDireta(Banco& b)
        : m_texto(platform::data::parseSqlParams(dmPesquisa->cdsPesqProduto.CommandText()).text),
          m_valor(dmPesquisa->cdsPesqProduto.Params[0].Value()) {
        m_a.attach({b.caminho, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), {}});
    }
    void operator()() {
        namespace fb = platform::data::fb;
        fb::Transaction t(m_a);
        t.start({true, 0});
        fb::Statement s(m_a);
        s.prepare(t, m_texto);
        s.bind(0, m_valor);
        s.execute(t);
        int linhas = 0;
        while (s.fetch()) {
            for (int i = 0; i < s.columnCount(); ++i)
                m_forma.convert(s.rawVar(i));
            ++linhas;
        }
        t.commit();
        if (linhas < Produtos / 30)
            std::exit(1);
    }

private:
    platform::data::fb::Attachment m_a;
    QString m_texto;
    QVariant m_valor;
    DatasetForm m_forma;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::installMessageService(std::make_shared<Silencio>());
    QTemporaryDir dir;
    gDir = &dir;
    Banco& b = banco();
    b.dialogo->edtConteudo->blockSignals(true);
    b.dialogo->edtConteudo->setText(Letra);
    b.dialogo->edtConteudo->blockSignals(false);
    auto pesquisar = [&] {
        b.dialogo->acPesquisa();
        if (dmPesquisa->cdsPesqProduto.RecordCount() < Produtos / 30)
            std::exit(1);
    };
    pesquisar();
    MesmaConsultaDireta direta(b);
    const InterleavedRatio r = interleaved("lookup", 9, pesquisar, [&] { direta(); });
    printGoal("product lookup search of one letter / the same query through the client library (50,000 products)", r,
              "at most", 1.5);
    gBanco.reset();
    benchmark::Shutdown();
    return 0;
}
