// The price increase of a product group ("fAumentarPreco") over 4,000 products with one manufacturer row each,
// against one UPDATE doing the same arithmetic on the same rows (the result rounded to four decimals, then
// to the column's two), in the same run. The prices go back to their starting values, outside the time
// measured, before every call of either side. Then both sides run once from the same start and their
// tables are compared row by row.
#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "Interleaved.h"
#include "Workstation.h"

#include "platform/data/SqlQuery.h"
#include "registry/uDmCadastro.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int Produtos = 4000;
// Products of another group, whose prices neither side may touch.
constexpr int Outros = 40;
const char* const Percentual = "8.496";

using Precos = std::vector<std::pair<int, QString>>;

class Banco {
public:
    explicit Banco(const QString& caminho) {
        createBenchDatabase(caminho, true);
        connectBenchDatabase(estacao, caminho);
        cadastro = std::make_unique<TdmCadastro>();
        dmCadastro = cadastro.get();
        auto& conexao = estacao.connectionModule.FBConnection;
        platform::data::TSQLQuery q(&conexao);
        conexao.StartTransaction();
        q.SetSQL(QStringLiteral("insert into GRUPOPROD (ID, CODIGO, NOME, TIPO) values (:ID, :CODIGO, :NOME, 'GP')"));
        for (int g = 1; g <= 2; ++g) {
            q.Params.ParamByName("ID").SetAsInteger(g);
            q.Params.ParamByName("CODIGO").SetAsString(QStringLiteral("%1").arg(g, 3, 10, QLatin1Char('0')));
            q.Params.ParamByName("NOME").SetAsString(QStringLiteral("GRUPO %1").arg(g));
            q.ExecSQL();
        }
        q.SetSQL(QStringLiteral("insert into PRODUTO (ID, CODIGO, DESCRICAO, COD_GRUPO, TIPO_PROD, ATIVO) values (:ID, "
                                ":CODIGO, :DESCRICAO, :GRUPO, 'PR', 'S')"));
        for (int i = 1; i <= Produtos + Outros; ++i) {
            q.Params.ParamByName("ID").SetAsInteger(i);
            q.Params.ParamByName("CODIGO").SetAsString(codigo(i));
            q.Params.ParamByName("DESCRICAO").SetAsString(QStringLiteral("PRODUTO %1").arg(i));
            q.Params.ParamByName("GRUPO").SetAsString(i <= Produtos ? QStringLiteral("001") : QStringLiteral("002"));
            q.ExecSQL();
        }
        q.SetSQL(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, NOME_PRO, MARCA, PRECO) values (:ID, :COD_PRO, "
                                ":NOME, 'MARCA', 0)"));
        for (int i = 1; i <= Produtos + Outros; ++i) {
            q.Params.ParamByName("ID").SetAsInteger(i);
            q.Params.ParamByName("COD_PRO").SetAsString(codigo(i));
            q.Params.ParamByName("NOME").SetAsString(QStringLiteral("PRODUTO %1").arg(i));
            q.ExecSQL();
        }
        conexao.Commit();
        restaura();
    }
    ~Banco() {
        dmCadastro = nullptr;
        cadastro.reset();
    }

    static QString codigo(int i) { return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')); }
    // The starting price of a row, in cents: from 0.01 to 999.91, spread over the rows.
    static std::int64_t centavosIniciais(int id) { return (std::int64_t(id) * 7919) % 99991 + 1; }

    void executa(const QString& sql) {
        auto& conexao = estacao.connectionModule.FBConnection;
        platform::data::TSQLQuery q(&conexao);
        q.SetSQL(sql);
        conexao.StartTransaction();
        q.ExecSQL();
        conexao.Commit();
    }

    // Every price back to its start; the table is then read through, so the old row versions are cleared away
    // before the next measurement instead of during it.
    void restaura() {
        executa(QStringLiteral("update FABRICANTES set PRECO = (mod(ID * 7919, 99991) + 1) * 0.01"));
        precos();
    }

    Precos precos() {
        platform::data::TSQLQuery q(&estacao.connectionModule.FBConnection);
        q.SetSQL(QStringLiteral("select ID, cast(PRECO as varchar(20)) from FABRICANTES order by ID"));
        q.Open();
        Precos linhas;
        while (q.Next())
            linhas.emplace_back(q.Value(0).toInt(), q.Value(1).toString());
        q.Close();
        return linhas;
    }

    void nosso() {
        if (!dmCadastro->fAumentarPreco(QStringLiteral("001"), *platform::Currency::FromString(Percentual))) {
            std::fprintf(stderr, "the price increase failed\n");
            std::exit(1);
        }
    }

    // The same arithmetic in the database: PRECO + PRECO * percentage / 100 exactly (eight decimals), rounded
    // to four, then to the column's two.
    void umUpdate() {
        auto& conexao = estacao.connectionModule.FBConnection;
        platform::data::TSQLQuery q(&conexao);
        q.SetSQL(QStringLiteral("update FABRICANTES set PRECO = cast(PRECO + PRECO * cast(:PERC as numeric(18,4)) * "
                                "0.01 as numeric(18,4)) where COD_PRO in (select CODIGO from PRODUTO where COD_GRUPO "
                                "= :GRUPO)"));
        q.Params.ParamByName("PERC").SetAsCurrency(*platform::Currency::FromString(Percentual));
        q.Params.ParamByName("GRUPO").SetAsString(QStringLiteral("001"));
        conexao.StartTransaction();
        q.ExecSQL();
        conexao.Commit();
    }

    Workstation estacao;
    std::unique_ptr<TdmCadastro> cadastro;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    platform::installMessageService(std::make_shared<Silencio>());
    QTemporaryDir dir;
    Banco banco(dir.filePath(QStringLiteral("reajuste.fdb")));

    // Each call writes its pages back at commit, which on a disk with synchronous writes takes seconds: every
    // call starts from a heap with nothing kept, and no untimed run comes before it.
    const InterleavedRatio r = interleaved(
        "groupincrease", 9, [&] { banco.nosso(); }, [&] { banco.umUpdate(); }, Start::Fresh, [&] { banco.restaura(); });
    printGoal("price increase of a group of 4,000 products (one manufacturer row each) / one SQL UPDATE", r, "at most",
              3);

    // Both sides once from the same start, compared row by row.
    banco.restaura();
    const Precos inicio = banco.precos();
    banco.nosso();
    const Precos nossos = banco.precos();
    banco.restaura();
    banco.umUpdate();
    const Precos doUpdate = banco.precos();
    int mudaram = 0, outrosIguais = 0;
    for (size_t i = 0; i < inicio.size() && i < nossos.size(); ++i) {
        mudaram += nossos[i].second != inicio[i].second;
        outrosIguais += nossos[i].first > Produtos && nossos[i].second == inicio[i].second;
    }
    // Rows where rounding to four decimals first gives another price than rounding straight to two.
    int duasEtapas = 0;
    const std::int64_t fator = 100000 + 8496; // 1 + 8.496 / 100, in hundred-thousandths
    for (int id = 1; id <= Produtos; ++id) {
        const std::int64_t exato = Banco::centavosIniciais(id) * fator; // 10^-7
        const std::int64_t quatro = (exato + 500) / 1000;               // 10^-4
        if ((quatro + 50) / 100 != (exato + 50000) / 100000)
            ++duasEtapas;
    }
    const bool iguais = nossos == doUpdate && nossos.size() == size_t(Produtos + Outros);
    std::printf("rows after fAumentarPreco and after the UPDATE, from the same start: %s (%zu rows, %d prices "
                "changed, %d of the other group untouched, %d rounded up through the four-decimal step)\n",
                iguais ? "identical" : "DIFFERENT", nossos.size(), mudaram, outrosIguais, duasEtapas);
    if (!iguais)
        for (size_t i = 0; i < nossos.size() && i < doUpdate.size(); ++i)
            if (nossos[i] != doUpdate[i]) {
                std::printf("  first difference: ID %d: %s against %s\n", nossos[i].first, qPrintable(nossos[i].second),
                            qPrintable(doUpdate[i].second));
                break;
            }
    benchmark::Shutdown();
    return iguais ? 0 : 1;
}
