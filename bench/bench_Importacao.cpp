// Loading the CEST table from a 6,000-row spreadsheet into an empty database, against plain inserts of the same
// rows through the Firebird client library in one transaction, in the same run. The sheet is written once by
// openpyxl; the table is emptied between runs, outside the time measured.
#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "Interleaved.h"
#include "Workstation.h"

#include "platform/core/FileChooser.h"
#include "platform/core/MessageService.h"
#include "platform/data/FbClient.h"
#include "platform/system/Spreadsheet.h"
#include "registry/uDmCadastro.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace fb = platform::data::fb;

constexpr int Linhas = 6000;
QTemporaryDir* gDir = nullptr;

// Messages go to the error output, so a failed import shows why.
class MensagensNoErro : public platform::MessageService {
public:
    void ShowMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool Msg(platform::MsgStyle, const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return true;
    }
};

QString planilhaCest() {
    const QString caminho = gDir->filePath(QStringLiteral("cest.xlsx"));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                                 QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("CEST")
ws.append(["Tabela CEST"])
ws.append([])
ws.append(["CEST", "NCM", "Descrição"])
for i in range(1, %1 + 1):
    ws.append(["%07d" % i, "%08d" % (i * 7), "Descrição do item %d de substituição tributária" % i])
wb.save(sys.argv[1])
)")
                                                     .arg(Linhas),
                                                 caminho});
    p.waitForFinished(120000);
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "openpyxl failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return caminho;
}

// An empty database, the modules of a workstation, the sheet, and a direct attachment.
struct Banco {
    Banco() {
        caminho = gDir->filePath(QStringLiteral("cest.fdb"));
        createBenchDatabase(caminho, true);
        connectBenchDatabase(estacao, caminho);
        cadastro = std::make_unique<TdmCadastro>();
        dmCadastro = cadastro.get();
        planilha = planilhaCest();
        platform::installFileChooser([this](const QString&, const QString&) { return planilha; });
        const platform::system::Spreadsheet lida(planilha);
        for (int l = 4; l < 4 + Linhas; ++l)
            linhas.push_back({lida.Cell(l, 1), lida.Cell(l, 2), lida.Cell(l, 3)});
        direta.attach({caminho, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), {}});
    }
    ~Banco() {
        direta.detach();
        dmCadastro = nullptr;
        cadastro.reset();
    }
    // The table is emptied and read through once, so that the old rows' versions are cleared away before the
    // next measurement instead of during it: both measurements start from a table holding nothing.
    void esvazia() {
        executa(QStringLiteral("delete from TAB_CEST"));
        conta();
    }
    int conta() {
        fb::Transaction t(direta);
        t.start({true, 0});
        fb::Statement s(direta);
        s.prepare(t, QStringLiteral("select count(*) from TAB_CEST"));
        s.execute(t);
        s.fetch();
        const int n = s.value(0).toInt();
        s.close();
        t.commit();
        return n;
    }
    void executa(const QString& sql) {
        fb::Transaction t(direta);
        t.start();
        fb::Statement s(direta);
        s.prepare(t, sql);
        s.execute(t);
        t.commit();
    }

    QString caminho;
    Workstation estacao;
    std::unique_ptr<TdmCadastro> cadastro;
    QString planilha;
    std::vector<std::array<QString, 3>> linhas;
    fb::Attachment direta;
};

Banco& banco() {
    static Banco b;
    return b;
}

// Both sides check what they stored the same way: the rows counted.
void importaCest(Banco& b) {
    dmCadastro->AtualizarTabelaCest();
    if (b.conta() != Linhas)
        std::exit(1);
}

void insercoesSimples(Banco& b) {
    fb::Transaction t(b.direta);
    t.start();
    fb::Statement s(b.direta);
    s.prepare(t, QStringLiteral("insert into TAB_CEST (CEST, NCM, DESCRICAO) values (?, ?, ?)"));
    for (const auto& linha : b.linhas) {
        for (int i = 0; i < 3; ++i)
            s.bind(i, linha[size_t(i)]);
        s.execute(t);
    }
    t.commit();
    if (b.conta() != Linhas)
        std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    platform::installMessageService(std::make_shared<MensagensNoErro>());
    QTemporaryDir dir;
    gDir = &dir;
    Banco& b = banco();
    // Rows per second are the inverse of the times: the plain inserts' time over the import's.
    const InterleavedRatio r = interleaved(
        "cest", 7, [&] { insercoesSimples(b); }, [&] { importaCest(b); }, Start::Warm, [&] { b.esvazia(); });
    printGoal("CEST import rows/s / plain inserts rows/s (6,000 rows)", r, "at least", 0.5);
    benchmark::Shutdown();
    return 0;
}
