#include "FixedClock.h"
#include "ModulesFixture.h"
#include "common/ColorNames.h"
#include "common/Generico.controller.lib.h"
#include "platform/system/NetworkCheck.h"
#include "platform/widgets/DataGrid.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>

#include <stdexcept>

using platform::MsgStyle;

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// A lookup whose results the test sets.
class CepDeTeste final : public platform::TCepLookup {
public:
    QList<platform::TCepEndereco> Enderecos() const override { return lista; }
    QList<platform::TCepEndereco> lista;
};

platform::TCepEndereco endereco(const char* tipo, const char* rua, const char* bairro, const char* cidade,
                                const char* uf) {
    platform::TCepEndereco e;
    e.Tipo_Logradouro = u8(tipo);
    e.Logradouro = u8(rua);
    e.Bairro = u8(bairro);
    e.Municipio = u8(cidade);
    e.UF = u8(uf);
    return e;
}

} // namespace

TEST(Lib, MostraSemanaDataNamesTheWeekdayAndTheDate) {
    struct Case {
        QDate dia;
        const char* esperado;
    } cases[] = {
        {QDate(2024, 3, 3), "Domingo  -03/03/2024"},       {QDate(2024, 3, 4), "Segunda-Feira  -04/03/2024"},
        {QDate(2024, 3, 5), "Terça-Feira  -05/03/2024"},   {QDate(2024, 3, 6), "Quarta-Feira  -06/03/2024"},
        {QDate(2024, 3, 7), "Quinta-Feira  -07/03/2024"},  {QDate(2024, 3, 8), "Sexta-Feira  -08/03/2024"},
        {QDate(2024, 3, 9), "Sábado -09/03/2024"},         {QDate(2025, 1, 5), "Domingo  -05/01/2025"},
        {QDate(2024, 12, 31), "Terça-Feira  -31/12/2024"},
    };
    TLib lib;
    FixedClock relogio{QDateTime()};
    for (const Case& k : cases) {
        relogio.set(QDateTime(k.dia, QTime(23, 59, 59)));
        EXPECT_EQ(lib.MostraSemanaData(), u8(k.esperado)) << k.esperado;
    }
}

TEST(Lib, MostraHorarioLogadoShowsHoursAndMinutes) {
    struct Case {
        QTime hora;
        const char* esperado;
    } cases[] = {
        {QTime(9, 5, 59), "Logado às: 09:05"},
        {QTime(0, 0, 0), "Logado às: 00:00"},
        {QTime(13, 7, 0), "Logado às: 13:07"},
        {QTime(23, 59, 59, 999), "Logado às: 23:59"},
    };
    TLib lib;
    FixedClock relogio{QDateTime()};
    for (const Case& k : cases) {
        relogio.set(QDateTime(QDate(2024, 3, 9), k.hora));
        EXPECT_EQ(lib.MostraHorarioLogado(), u8(k.esperado)) << k.esperado;
    }
}

TEST(Lib, GreetingsUseTheSystemClockUnlessReplaced) {
    TLib lib;
    const QString antes = QStringLiteral("Logado às: ") + QTime::currentTime().toString(QStringLiteral("HH:mm"));
    const QString texto = lib.MostraHorarioLogado();
    const QString depois = QStringLiteral("Logado às: ") + QTime::currentTime().toString(QStringLiteral("HH:mm"));
    EXPECT_TRUE(texto == antes || texto == depois) << texto.toStdString();
    EXPECT_TRUE(
        lib.MostraSemanaData().endsWith(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))) ||
        lib.MostraSemanaData().endsWith(QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"))));
}

class LibInternetTest : public ::testing::Test {
protected:
    void TearDown() override { platform::system::setInternetStateQueryForTesting({}); }
    ScopedMessageRecorder messages;
    TLib lib;
};

TEST_F(LibInternetTest, AnswersWhatTheSystemReports) {
    for (bool conectado : {true, false}) {
        platform::system::setInternetStateQueryForTesting([conectado] { return conectado; });
        EXPECT_EQ(lib.FVerificaInternet(), conectado);
    }
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(LibInternetTest, AFailingQueryIsReportedAndAnswersNo) {
    platform::system::setInternetStateQueryForTesting(
        []() -> bool { throw std::runtime_error("sem serviço de rede"); });
    EXPECT_FALSE(lib.FVerificaInternet());
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_TRUE(messages->entries[0].plain);
    EXPECT_EQ(messages->entries[0].text, u8("Erro na função [fVerificaInternet]:  sem serviço de rede"));
}

TEST_F(LibInternetTest, OnlyOnlineCountsAsConnected) {
    using R = QNetworkInformation::Reachability;
    struct Case {
        R reachability;
        bool conectado;
    } cases[] = {
        {R::Unknown, false}, {R::Disconnected, false}, {R::Local, false}, {R::Site, false}, {R::Online, true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(platform::system::IsConnectedToInternet(k.reachability), k.conectado) << int(k.reachability);
    // The system's own query answers without a message whatever the machine's state.
    lib.FVerificaInternet();
    EXPECT_TRUE(messages->entries.empty());
}

TEST(Lib, BuscarCepFillsTheAddressFromTheLastResult) {
    auto cep = std::make_shared<CepDeTeste>();
    TLib lib;
    lib.ACBrCEP1 = cep;
    cep->lista = {endereco("Rua", "São João", "Jardim Paulistânia", "Jundiaí", "sp")};
    lib.BuscarCep(QStringLiteral("13201-000"));
    EXPECT_EQ(lib.Logradouro(), u8("RUA SÃO JOÃO"));
    EXPECT_EQ(lib.Bairro(), u8("JARDIM PAULISTÂNIA"));
    EXPECT_EQ(lib.Cidade(), u8("JUNDIAI"));
    EXPECT_EQ(lib.Uf(), u8("SP"));

    cep->lista = {endereco("Avenida", "Paulista", "Bela Vista", "São Paulo", "SP"),
                  endereco("Travessa", "das Flores", "Centro", "Niterói", "rj")};
    lib.BuscarCep(QString());
    EXPECT_EQ(lib.Logradouro(), u8("TRAVESSA DAS FLORES"));
    EXPECT_EQ(lib.Bairro(), u8("CENTRO"));
    EXPECT_EQ(lib.Cidade(), u8("NITEROI"));
    EXPECT_EQ(lib.Uf(), u8("RJ"));

    // Letters outside fTiraAcento's table keep their accent in the city.
    cep->lista = {endereco("", "Sem Tipo", "", "Piñeiro è", "")};
    lib.BuscarCep(QString());
    EXPECT_EQ(lib.Logradouro(), u8(" SEM TIPO"));
    EXPECT_EQ(lib.Cidade(), u8("PIÑEIRO È"));
}

TEST(Lib, BuscarCepWithoutResultsEmptiesTheAddress) {
    auto cep = std::make_shared<CepDeTeste>();
    cep->lista = {endereco("Rua", "A", "B", "C", "MG")};
    TLib lib;
    lib.ACBrCEP1 = cep;
    lib.BuscarCep(QStringLiteral("30000-000"));
    ASSERT_EQ(lib.Uf(), QStringLiteral("MG"));
    cep->lista.clear();
    lib.BuscarCep(QStringLiteral("30000-000"));
    EXPECT_EQ(lib.Logradouro(), QString());
    EXPECT_EQ(lib.Bairro(), QString());
    EXPECT_EQ(lib.Cidade(), QString());
    EXPECT_EQ(lib.Uf(), QString());

    cep->lista = {endereco("Rua", "A", "B", "C", "MG")};
    lib.BuscarCep(QString());
    lib.ACBrCEP1.reset();
    lib.BuscarCep(QString());
    EXPECT_EQ(lib.Logradouro(), QString()) << "no lookup reads as no results";
    EXPECT_EQ(lib.Uf(), QString());
}

class LibGridTest : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    }
    void setConfig(const char* chave, const char* valor) {
        db.exec(QStringLiteral("delete from CONFIG where SESSAO = 'SISTEMA' and CONTEUDO = '%1'").arg(chave));
        if (valor)
            db.exec(QStringLiteral("insert into CONFIG (ID, SESSAO, CONTEUDO, VALOR) values "
                                   "((select coalesce(max(ID), 0) + 1 from CONFIG), 'SISTEMA', '%1', '%2')")
                        .arg(chave, u8(valor)));
    }
    platform::widgets::TDataGrid grid;
    TLib lib;
};

TEST_F(LibGridTest, DefinePadraoGridAppliesTheStoredColours) {
    const QColor base = QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
    const QColor propria(10, 20, 30);
    struct Case {
        const char *even, *zebra;
        QColor corEven, corOdd;
        int avisos;
    } cases[] = {
        {"clWindow", "clMoneyGreen", base, QColor(192, 220, 192), 0}, // the demo database's values
        {"$00F0CAA6", "255", QColor(166, 202, 240), QColor(255, 0, 0), 0},
        {"", "clCream", propria, QColor(255, 251, 240), 0},
        {nullptr, "clSilver", propria, QColor(192, 192, 192), 1},
        {nullptr, nullptr, propria, propria, 2},
    };
    for (const Case& k : cases) {
        if (&k != &cases[0]) {
            setConfig("COREVEN", k.even);
            setConfig("CORZEBRA", k.zebra);
        }
        messages->entries.clear();
        grid.SetColorEven(propria);
        grid.SetColorOdd(propria);
        grid.SetColorActiveRow(QColor());
        lib.DefinePadraoGrid(&grid);
        const std::string caso = std::string(k.even ? k.even : "(none)") + " / " + (k.zebra ? k.zebra : "(none)");
        EXPECT_EQ(lib.CorLinhaAtiva(), QStringLiteral("clGradientActiveCaption")) << caso;
        EXPECT_EQ(lib.CorEven(), k.even ? u8(k.even) : QString()) << caso;
        EXPECT_EQ(lib.CorZebra(), k.zebra ? u8(k.zebra) : QString()) << caso;
        EXPECT_EQ(grid.ColorActiveRow(), QColor(185, 209, 234)) << caso;
        EXPECT_EQ(grid.ColorEven(), k.corEven) << caso;
        EXPECT_EQ(grid.ColorOdd(), k.corOdd) << caso;
        ASSERT_EQ(int(messages->entries.size()), k.avisos) << caso;
        for (const auto& m : messages->entries)
            EXPECT_EQ(m.style, MsgStyle::Warning);
    }
    EXPECT_EQ(messages->texts(), QStringList({u8("Configuração [SISTEMA - COREVEN] não foi encontrada. Contate o "
                                                 "suporte técnico."),
                                              u8("Configuração [SISTEMA - CORZEBRA] não foi encontrada. Contate o "
                                                 "suporte técnico.")}));
}

TEST_F(LibGridTest, DefinePadraoGridRaisesForATextThatIsNotAColour) {
    setConfig("CORZEBRA", "verde");
    try {
        lib.DefinePadraoGrid(&grid);
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'verde' is not a valid integer value"));
    }
    EXPECT_EQ(grid.ColorEven(), QGuiApplication::palette().color(QPalette::Active, QPalette::Base))
        << "colours before the bad one are applied";
    EXPECT_NO_THROW(lib.DefinePadraoGrid(nullptr));
}
