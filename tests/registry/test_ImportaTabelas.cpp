#include "ModulesFixture.h"
#include "TempFolder.h"

#include "platform/core/FileChooser.h"
#include "platform/core/StatusWindow.h"
#include "registry/uDmCadastro.h"

#include <QProcess>

#include <functional>
#include <memory>
#include <stdexcept>

using platform::MsgStyle;

namespace {

// What the status windows were told; a window can be made to fail at one of its steps.
struct Janelas {
    int opened = 0;
    int closed = 0;
    QStringList texts;
    std::vector<int> ranges;
    int steps = 0;
    int falhaNoPasso = 0; // 0: never
    int agirNoPasso = 0;  // 0: never
    std::function<void()> acao;
};

class JanelaDeTeste final : public platform::StatusWindow {
public:
    explicit JanelaDeTeste(std::shared_ptr<Janelas> j) : m_j(std::move(j)) { ++m_j->opened; }
    ~JanelaDeTeste() override {
        if (!m_fechada)
            Close();
    }
    void SetText(const QString& text) override { m_j->texts << text; }
    void SetRange(int max) override { m_j->ranges.push_back(max); }
    void Step(int n) override {
        m_j->steps += n;
        if (m_j->steps == m_j->agirNoPasso && m_j->acao)
            m_j->acao();
        if (m_j->steps == m_j->falhaNoPasso)
            throw std::runtime_error("a janela falhou");
    }
    void Close() override {
        if (!m_fechada)
            ++m_j->closed;
        m_fechada = true;
    }

private:
    std::shared_ptr<Janelas> m_j;
    bool m_fechada = false;
};

// The registry modules over a fresh database, a file chooser that answers the workbook of the test, and status
// windows that record what they are told.
class ImportaTabelasTest : public LocalModulesFixture {
protected:
    void SetUp() override {
        LocalModulesFixture::SetUp();
        cadastro = std::make_unique<TdmCadastro>();
        dmCadastro = cadastro.get();
        cadastroGeral = std::make_unique<TdmCadastroGeral>();
        dmCadastroGeral = cadastroGeral.get();
        chooserAnterior = platform::installFileChooser([this](const QString&, const QString&) {
            ++escolhas;
            return arquivo;
        });
        fabricaAnterior =
            platform::installStatusWindowFactory([j = janelas] { return std::make_unique<JanelaDeTeste>(j); });
    }
    void TearDown() override {
        platform::installStatusWindowFactory(fabricaAnterior);
        platform::installFileChooser(chooserAnterior);
        dmCadastroGeral = nullptr;
        cadastroGeral.reset();
        dmCadastro = nullptr;
        cadastro.reset();
        LocalModulesFixture::TearDown();
    }

    // Writes a workbook with openpyxl, or with xlwt when the name ends in .xls: `linhas` is a Python list of rows
    // from row 1, each a list of values; F(value, "format") gives a cell a number format, None leaves it blank.
    QString planilha(const QString& nome, const QString& linhas) {
        const QString script = QStringLiteral(R"(
import openpyxl, xlwt
class F:
    def __init__(self, valor, formato):
        self.valor, self.formato = valor, formato
nome = %2
if nome.endswith('.xls'):
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('Planilha1')
    def escreve(r, c, valor, formato=None):
        if formato:
            ws.write(r - 1, c - 1, valor, xlwt.easyxf(num_format_str=formato))
        else:
            ws.write(r - 1, c - 1, valor)
else:
    wb = openpyxl.Workbook()
    ws = wb.active
    def escreve(r, c, valor, formato=None):
        celula = ws.cell(r, c, valor)
        if formato:
            celula.number_format = formato
for r, linha in enumerate(%1, 1):
    for c, valor in enumerate(linha, 1):
        if isinstance(valor, F):
            escreve(r, c, valor.valor, valor.formato)
        elif valor is not None:
            escreve(r, c, valor)
wb.save(nome)
)")
                                   .arg(linhas, QStringLiteral("\"") + nome + QStringLiteral("\""));
        const QString gerador = pasta.write(QStringLiteral("gera.py"), script.toUtf8());
        QProcess p;
        p.setWorkingDirectory(pasta.path());
        p.start(QStringLiteral("/usr/bin/python3"), {gerador});
        EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        return pasta.filePath(nome);
    }

    // A CEST sheet: three heading rows, then the rows given (Python lists).
    QString planilhaCest(const QString& linhas, const QString& nome = QStringLiteral("cest.xlsx")) {
        return planilha(nome, QStringLiteral("[['Tabela CEST'], [], ['CEST', 'NCM', 'Descrição']] + [%1]").arg(linhas));
    }
    // An IBGE sheet: two heading rows, then the rows given.
    QString planilhaIbge(const QString& linhas, const QString& nome = QStringLiteral("ibge.xlsx")) {
        return planilha(nome, QStringLiteral("[['Municípios'], ['UF', 'Código', 'Município']] + [%1]").arg(linhas));
    }

    QList<QVariantList> cests() const { return db.rows("select CEST, NCM, DESCRICAO from TAB_CEST order by CEST"); }
    QList<QVariantList> cidades() const { return db.rows("select ID, COD_IBGE, CIDADE, UF from CIDADES order by ID"); }

    std::vector<MessageRecorder::Entry> mensagens(MsgStyle estilo) {
        std::vector<MessageRecorder::Entry> r;
        for (const auto& e : messages->entries)
            if (e.style == estilo)
                r.push_back(e);
        return r;
    }

    TempFolder pasta;
    QString arquivo;
    int escolhas = 0;
    std::shared_ptr<Janelas> janelas = std::make_shared<Janelas>();
    std::unique_ptr<TdmCadastro> cadastro;
    std::unique_ptr<TdmCadastroGeral> cadastroGeral;
    platform::FileChooser chooserAnterior;
    platform::StatusWindowFactory fabricaAnterior;
};

// The four routines, by module.
struct Rotina {
    const char* nome;
    std::function<void()> executa;
};

std::vector<Rotina> rotinasCest() {
    return {{"TdmCadastro", [] { dmCadastro->AtualizarTabelaCest(); }},
            {"TdmCadastroGeral", [] { dmCadastroGeral->AtualizarTabelaCest(); }}};
}

std::vector<Rotina> rotinasIbge() {
    return {{"TdmCadastro", [] { dmCadastro->AtualizarTabelaIbge(); }},
            {"TdmCadastroGeral", [] { dmCadastroGeral->AtualizarTabelaIbge(); }}};
}

QVariantList L(std::initializer_list<QVariant> valores) {
    return QVariantList(valores);
}

} // namespace

// ---- CEST ----------------------------------------------------------------------------------------------------------

// From row 4 to the first row without a code: codes keep their leading zeros, values their blanks; the status
// window counts the rows on its fixed scale and closes. Both modules load the same way.
TEST_F(ImportaTabelasTest, CestRowsAreStoredAsShownInTheSheet) {
    for (const Rotina& rotina : rotinasCest()) {
        SCOPED_TRACE(rotina.nome);
        db.exec("delete from TAB_CEST");
        *janelas = Janelas{};
        messages->entries.clear();
        arquivo = planilhaCest(QStringLiteral(R"(
            [F(100100, '0000000'), F(2011000, '00000000'), 'Água mineral'],
            ['0100200', '22011000', '  com espaços  '],
            ['2800100', 38249941, None],
            [None, '99999999', 'depois do fim'],
            ['2800200', '1', 'não é lida'])"));
        rotina.executa();
        EXPECT_EQ(cests(),
                  (QList<QVariantList>{L({"0100100", "02011000", "Água mineral"}),
                                       L({"0100200", "22011000", "  com espaços  "}), L({"2800100", "38249941", ""})}));
        EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'\n').toStdString();
        EXPECT_EQ(janelas->opened, 1);
        EXPECT_EQ(janelas->closed, 1);
        EXPECT_EQ(janelas->texts, QStringList{QStringLiteral("Aguarde... ")});
        EXPECT_EQ(janelas->ranges, std::vector<int>{5567});
        EXPECT_EQ(janelas->steps, 3);
    }
    EXPECT_EQ(escolhas, 2);
}

// Cancelling the file dialog says so and touches nothing.
TEST_F(ImportaTabelasTest, ACancelledChoiceAsksForTheSheet) {
    arquivo.clear();
    struct Caso {
        Rotina rotina;
        const char* mensagem;
    };
    std::vector<Caso> casos;
    for (const Rotina& r : rotinasCest())
        casos.push_back({r, "Selecione a planilha"});
    for (const Rotina& r : rotinasIbge())
        casos.push_back({r, "selecione a planilha"});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.rotina.nome);
        messages->entries.clear();
        c.rotina.executa();
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].style, MsgStyle::Information);
        EXPECT_EQ(messages->entries[0].text, QString::fromUtf8(c.mensagem));
    }
    EXPECT_EQ(janelas->opened, 0);
    EXPECT_TRUE(cests().isEmpty());
    EXPECT_TRUE(cidades().isEmpty());
}

// A sheet whose first data row is empty stores nothing, quietly; the status window still opens and closes.
TEST_F(ImportaTabelasTest, ASheetWithoutDataRowsStoresNothing) {
    const QString folhas[] = {
        planilhaCest(QStringLiteral("[None, None, None], ['0100100', '1', 'depois de uma linha vazia']")),
        // headings in one column only: no data, so no column is missing
        planilha(QStringLiteral("titulo.xlsx"), QStringLiteral("[['Tabela CEST'], [], ['CEST']]")),
    };
    int vezes = 0;
    for (const QString& folha : folhas) {
        SCOPED_TRACE(folha.toStdString());
        arquivo = folha;
        dmCadastro->AtualizarTabelaCest();
        ++vezes;
        EXPECT_TRUE(cests().isEmpty());
        EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'\n').toStdString();
        EXPECT_EQ(janelas->opened, vezes);
        EXPECT_EQ(janelas->closed, vezes);
        EXPECT_EQ(janelas->steps, 0);
    }
}

// A code already stored, or met before in the sheet, is left alone and the others are stored.
TEST_F(ImportaTabelasTest, CodesAlreadyKnownAreSkipped) {
    db.exec("insert into TAB_CEST (CEST, NCM, DESCRICAO) values ('0100100', '1', 'antiga')");
    arquivo = planilhaCest(QStringLiteral(R"(
        ['0100100', '2', 'nova'],
        ['0200200', '3', 'primeira'],
        ['0200200', '4', 'repetida'],
        ['0300300', '5', 'outra'])"));
    dmCadastro->AtualizarTabelaCest();
    EXPECT_EQ(cests(), (QList<QVariantList>{L({"0100100", "1", "antiga"}), L({"0200200", "3", "primeira"}),
                                            L({"0300300", "5", "outra"})}));
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(janelas->steps, 4);
}

// Values longer than their column leave their rows out, named with row and column in one closing message;
// the rest is stored.
TEST_F(ImportaTabelasTest, TooLongValuesAreReportedByRowAndTheRestIsStored) {
    arquivo = planilhaCest(QStringLiteral(R"(
        ['0100100', '1', 'boa'],
        ['0100200', '2', 'x' * 1001],
        ['0100300', '12345678901', 'ncm comprido'],
        ['0100400', '4', 'x' * 1000])"));
    dmCadastro->AtualizarTabelaCest();
    const auto guardados = cests();
    ASSERT_EQ(guardados.size(), 2);
    EXPECT_EQ(guardados[0][0].toString(), QStringLiteral("0100100"));
    EXPECT_EQ(guardados[1][0].toString(), QStringLiteral("0100400"));
    EXPECT_EQ(guardados[1][2].toString().size(), 1000);
    const auto avisos = mensagens(MsgStyle::Warning);
    ASSERT_EQ(messages->entries.size(), 1u) << messages->texts().join(u'\n').toStdString();
    ASSERT_EQ(avisos.size(), 1u);
    const QString& texto = avisos[0].text;
    EXPECT_TRUE(texto.contains(QStringLiteral("2 linha(s) da planilha não foram importadas"))) << texto.toStdString();
    EXPECT_TRUE(
        texto.contains(QStringLiteral("Linha 5: coluna 3 (DESCRICAO) tem 1001 caracteres e o campo aceita 1000")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Linha 6: coluna 2 (NCM) tem 11 caracteres e o campo aceita 10")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("As outras 2 linha(s) novas foram gravadas."))) << texto.toStdString();
    EXPECT_EQ(janelas->closed, 1);
}

// Files that cannot be used say why and store nothing, also when a row that could be read comes before what makes
// the file unusable; any status window opened is closed.
TEST_F(ImportaTabelasTest, UnusableFilesAreRefusedWithAClearMessage) {
    struct Caso {
        const char* nome;
        std::function<QString()> arquivo;
        const char* trecho;
    };
    const Caso casos[] = {
        {"not a spreadsheet", [this] { return pasta.write(QStringLiteral("lista.xlsx"), "0100100;1;texto\n"); },
         "não é uma planilha do Excel"},
        {"missing file", [this] { return pasta.filePath(QStringLiteral("sumiu.xlsx")); }, "não foi encontrado"},
        {"a missing column",
         [this] {
             return planilha(QStringLiteral("duas.xlsx"),
                             QStringLiteral("[['CEST'], [], ['CEST', 'NCM'], ['0100100', '1'], ['0100200', '2']]"));
         },
         "não tem as 3 colunas esperadas"},
        {"a cell past the last column a sheet may have",
         [this] {
             return planilhaCest(QStringLiteral("['0100100', '1', 'um'], [None] * 299 + ['fora']"),
                                 QStringLiteral("larga.xlsx"));
         },
         "excede o limite de 256 colunas (célula KN5)"},
    };
    for (const Caso& c : casos) {
        for (const Rotina& rotina : {rotinasCest()[0], rotinasIbge()[1]}) {
            SCOPED_TRACE(std::string(c.nome) + " / " + rotina.nome);
            messages->entries.clear();
            arquivo = c.arquivo();
            rotina.executa();
            const auto erros = mensagens(MsgStyle::Error);
            ASSERT_EQ(messages->entries.size(), 1u) << messages->texts().join(u'\n').toStdString();
            ASSERT_EQ(erros.size(), 1u);
            EXPECT_TRUE(erros[0].text.contains(QString::fromUtf8(c.trecho))) << erros[0].text.toStdString();
            EXPECT_TRUE(erros[0].text.contains(QStringLiteral("Nada foi importado."))) << erros[0].text.toStdString();
        }
    }
    EXPECT_TRUE(cests().isEmpty());
    EXPECT_TRUE(cidades().isEmpty());
    EXPECT_EQ(janelas->opened, janelas->closed);
}

// A row the database refuses (here through a check on the table) leaves everything out: the operator is told
// which row was refused and why, together with the rows left out before, and that nothing was imported.
TEST_F(ImportaTabelasTest, ARowTheDatabaseRefusesIsNamedAndNothingIsImported) {
    db.exec("alter table TAB_CEST add constraint CK_TAB_CEST_NCM check (NCM similar to '[0-9]{8}')");
    db.exec("alter table CIDADES add constraint CK_CIDADES_COD_IBGE check (char_length(COD_IBGE) = 7)");
    db.exec("insert into CIDADES (ID, COD_IBGE, CIDADE, UF) values (1, '3550308', 'SAO PAULO', 'SP')");
    struct Caso {
        const char* nome;
        std::function<void()> executa;
        std::function<QString()> folha;
        std::vector<const char*> trechos;
    };
    const Caso casos[] = {
        {"CEST",
         [] { dmCadastro->AtualizarTabelaCest(); },
         [this] {
             return planilhaCest(QStringLiteral(R"(
                ['01.001.00', '22011000', 'Água mineral natural'],
                ['01.002.00', '22021000', 'Água mineral gaseificada'],
                ['01.003.00', '2201.10.00', 'Refrigerantes'],
                ['01.004.00', '22030000', 'Cerveja'])"));
         },
         {"O banco de dados recusou a linha 6 da planilha (CEST 01.003.00):\n", "CK_TAB_CEST_NCM"}},
        {"IBGE, after a row too long",
         [] { dmCadastroGeral->AtualizarTabelaIbge(); },
         [this] {
             return planilhaIbge(QStringLiteral(R"(
                ['SC', '4205407', 'Florianópolis'],
                ['Santa Catarina', '4202404', 'Blumenau'],
                ['SC', '420910', 'Joinville'],
                ['SP', '3550308', 'São Paulo'],
                ['PR', '4106902', 'Curitiba'])"));
         },
         {"O banco de dados recusou a linha 5 da planilha (código IBGE 420910):\n", "CK_CIDADES_COD_IBGE",
          "\nOutras 1 linha(s) já tinham ficado de fora:\nLinha 4: coluna 1 (UF) tem 14 caracteres"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        messages->entries.clear();
        arquivo = c.folha();
        c.executa();
        const auto erros = mensagens(MsgStyle::Error);
        ASSERT_EQ(messages->entries.size(), 1u) << messages->texts().join(u'\n').toStdString();
        ASSERT_EQ(erros.size(), 1u);
        for (const char* trecho : c.trechos)
            EXPECT_TRUE(erros[0].text.contains(QString::fromUtf8(trecho))) << erros[0].text.toStdString();
        EXPECT_TRUE(erros[0].text.endsWith(QStringLiteral("\nNada foi importado."))) << erros[0].text.toStdString();
    }
    EXPECT_TRUE(cests().isEmpty());
    EXPECT_EQ(cidades(), QList<QVariantList>{L({1, "3550308", "SAO PAULO", "SP"})});
    EXPECT_EQ(janelas->opened, 2);
    EXPECT_EQ(janelas->closed, 2);
}

// A connection lost while storing is a failure, told as such by the storing routine, and no refused row; the
// rows read are discarded, so nothing is stored later through the same dataset.
TEST_F(ImportaTabelasTest, ALostConnectionIsAFailureAndNoRefusedRow) {
    FirebirdServer servidor;
    ASSERT_TRUE(servidor.started()) << servidor.error().toStdString();
    ASSERT_TRUE(DmConexao->ConectaLocal(servidor.databaseName(db.path())));
    arquivo = planilhaCest(
        QStringLiteral("['01.001.00', '22011000', 'Água mineral'], ['01.002.00', '22021000', 'Água gaseificada']"));
    janelas->agirNoPasso = 2;
    janelas->acao = [&servidor] { servidor.kill(); };
    dmCadastro->AtualizarTabelaCest();
    ASSERT_EQ(messages->entries.size(), 1u) << messages->texts().join(u'\n').toStdString();
    EXPECT_TRUE(messages->entries[0].plain);
    EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fGravaRegistros]: ")))
        << messages->entries[0].text.toStdString();
    EXPECT_FALSE(messages->entries[0].text.contains(QStringLiteral("recusou")));
    EXPECT_EQ(janelas->closed, 1);
    EXPECT_EQ(dmCadastro->cdsAuxCadastro.ChangeCount(), 0);
    DmConexao->FBConnection.Close();
    EXPECT_TRUE(cests().isEmpty());
}

// An .xls file gives the values of numbers and dates but not their formats: a code shown "11.971.20" through
// "00.000.00" would be stored as 1197120. A load whose data rows hold such a cell is refused, naming the first
// one; one whose data rows hold texts loads as shown, whatever lies past its end.
TEST_F(ImportaTabelasTest, XlsCellsWhoseFormatIsNotKnownAreNeverStored) {
    struct Caso {
        const char* nome;
        std::function<void()> executa;
        std::function<QString()> folha;
        const char* celula; // nullptr: loads
    };
    const Caso casos[] = {
        {"CEST codes formatted 00.000.00", [] { dmCadastro->AtualizarTabelaCest(); },
         [this] {
             return planilhaCest(QStringLiteral(R"(
                ['01.001.00', '22011000', 'Água mineral'],
                [F(1197120, '00.000.00'), '84715010', 'Computadores'],
                [F(222700, '00.000.00'), '22021000', 'Refrigerantes'])"),
                                 QStringLiteral("cest.xls"));
         },
         "A5"},
        {"an NCM formatted 00000000", [] { dmCadastroGeral->AtualizarTabelaCest(); },
         [this] {
             return planilhaCest(QStringLiteral("['01.001.00', F(2011000, '00000000'), 'Água mineral']"),
                                 QStringLiteral("cest.xls"));
         },
         "B4"},
        {"IBGE codes formatted 0000000", [] { dmCadastro->AtualizarTabelaIbge(); },
         [this] {
             return planilhaIbge(QStringLiteral("['SC', F(4205407, '0000000'), 'Florianópolis']"),
                                 QStringLiteral("ibge.xls"));
         },
         "B3"},
        {"texts", [] { dmCadastroGeral->AtualizarTabelaIbge(); },
         [this] {
             return planilhaIbge(
                 QStringLiteral(
                     "['SC', '4205407', 'Florianópolis'], ['XX', None, F(42, '000')], ['SC', 4209102, 'Joinville']"),
                 QStringLiteral("textos.xls"));
         },
         nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        messages->entries.clear();
        arquivo = c.folha();
        c.executa();
        if (!c.celula) {
            EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'\n').toStdString();
            continue;
        }
        const auto erros = mensagens(MsgStyle::Error);
        ASSERT_EQ(messages->entries.size(), 1u) << messages->texts().join(u'\n').toStdString();
        ASSERT_EQ(erros.size(), 1u);
        EXPECT_TRUE(erros[0].text.startsWith(
            QStringLiteral("A célula %1 da planilha Planilha1 tem um número").arg(QString::fromLatin1(c.celula))))
            << erros[0].text.toStdString();
        EXPECT_TRUE(erros[0].text.endsWith(QStringLiteral("\nNada foi importado."))) << erros[0].text.toStdString();
    }
    EXPECT_TRUE(cests().isEmpty());
    EXPECT_EQ(cidades(), QList<QVariantList>{L({1, "4205407", "FLORIANOPOLIS", "SC"})});
}

// An exception in the middle of a load reaches the caller: the status window is closed and the rows read
// so far are discarded, so the next load starts clean.
TEST_F(ImportaTabelasTest, AnEscapingErrorClosesTheWindowAndLeavesNothingHalfMade) {
    arquivo = planilhaCest(QStringLiteral("['0100100', '1', 'a'], ['0100200', '2', 'b'], ['0100300', '3', 'c']"));
    janelas->falhaNoPasso = 2;
    EXPECT_THROW(dmCadastro->AtualizarTabelaCest(), std::runtime_error);
    EXPECT_EQ(janelas->opened, 1);
    EXPECT_EQ(janelas->closed, 1);
    EXPECT_TRUE(cests().isEmpty());
    EXPECT_EQ(dmCadastro->cdsAuxCadastro.ChangeCount(), 0);

    arquivo = planilhaIbge(QStringLiteral("['SP', '3550308', 'São Paulo'], ['RJ', '3304557', 'Rio de Janeiro']"));
    janelas->steps = 0;
    janelas->falhaNoPasso = 2;
    EXPECT_THROW(dmCadastro->AtualizarTabelaIbge(), std::runtime_error);
    EXPECT_EQ(janelas->closed, 2);
    EXPECT_TRUE(cidades().isEmpty());
    EXPECT_EQ(dmCadastro->cdsCidades.ChangeCount(), 0);

    janelas->falhaNoPasso = 0;
    arquivo = pasta.filePath(QStringLiteral("cest.xlsx"));
    dmCadastro->AtualizarTabelaCest();
    EXPECT_EQ(cests().size(), 3);
}

// ---- IBGE ----------------------------------------------------------------------------------------------------------

// New codes get the next ids of CIDADES, names without accents in capitals; a stored code and a code met twice
// in the sheet are added at most once; a value too long for its column is reported with its row. Both modules
// load the same way.
TEST_F(ImportaTabelasTest, IbgeRowsAddTheNewMunicipalities) {
    for (const Rotina& rotina : rotinasIbge()) {
        SCOPED_TRACE(rotina.nome);
        db.exec("delete from CIDADES");
        db.exec("insert into CIDADES (ID, COD_IBGE, CIDADE, UF) values (5, '3550308', 'SAO PAULO', 'SP')");
        db.exec("insert into CIDADES (ID, COD_IBGE, CIDADE, UF) values (9, '3304557', 'RIO DE JANEIRO', 'RJ')");
        *janelas = Janelas{};
        messages->entries.clear();
        arquivo = planilhaIbge(QStringLiteral(R"(
            ['SP', F(3550308, '0'), 'São Paulo de novo'],
            ['SC', '4216602', 'São José'],
            ['SC', 4216602, 'São José repetido'],
            ['Minas', '3106200', 'Belo Horizonte'],
            ['MG', 3106200, 'Belo Horizonte'],
            ['GO', '5208707', 'Goiânia Ñandú'],
            ['XX', None, 'fim'],
            ['PR', '4106902', 'Curitiba'])"));
        rotina.executa();
        EXPECT_EQ(cidades(),
                  (QList<QVariantList>{L({5, "3550308", "SAO PAULO", "SP"}), L({9, "3304557", "RIO DE JANEIRO", "RJ"}),
                                       L({10, "4216602", "SAO JOSE", "SC"}), L({11, "3106200", "BELO HORIZONTE", "MG"}),
                                       L({12, "5208707", "GOIANIA NANDU", "GO"})}));
        const auto avisos = mensagens(MsgStyle::Warning);
        ASSERT_EQ(messages->entries.size(), 1u) << messages->texts().join(u'\n').toStdString();
        ASSERT_EQ(avisos.size(), 1u);
        EXPECT_TRUE(
            avisos[0].text.contains(QStringLiteral("Linha 6: coluna 1 (UF) tem 5 caracteres e o campo aceita 2")))
            << avisos[0].text.toStdString();
        EXPECT_TRUE(avisos[0].text.contains(QStringLiteral("As outras 3 linha(s) novas foram gravadas.")))
            << avisos[0].text.toStdString();
        EXPECT_EQ(janelas->opened, 1);
        EXPECT_EQ(janelas->closed, 1);
        EXPECT_EQ(janelas->texts, QStringList{QStringLiteral("Aguarde... ")});
        EXPECT_EQ(janelas->ranges, std::vector<int>{5567});
        EXPECT_EQ(janelas->steps, 6);
    }
}

// An empty table starts at id 1.
TEST_F(ImportaTabelasTest, IbgeIdsStartAtOneInAnEmptyTable) {
    arquivo = planilhaIbge(QStringLiteral("['SC', '4205407', 'Florianópolis'], ['SC', '4209102', 'Joinville']"));
    dmCadastroGeral->AtualizarTabelaIbge();
    EXPECT_EQ(cidades(),
              (QList<QVariantList>{L({1, "4205407", "FLORIANOPOLIS", "SC"}), L({2, "4209102", "JOINVILLE", "SC"})}));
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'\n').toStdString();
}
