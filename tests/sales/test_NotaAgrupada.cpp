/*
 * Tests the grouped-invoice import of TdmNota end to end against the demo database. The fixture
 * inserts sales orders and their lines with SQL, marks some of them in the order search list,
 * calls ImportarNotaAgrupada for one customer and a fixed period, and reads NOTAS, ITENS_NF,
 * PEDIDO and NOTASAUX back with SQL. The cases cover merging lines per product and CFOP, the
 * header fields and exit date, which marked orders enter, errors when nothing qualifies, rollback
 * of a failed save, and numbering per company. Last, two external processes invoice at the same
 * time through a Firebird server, and every stored number must be distinct.
 */
#include "FixedClock.h"
#include "SearchFixture.h"
#include "common/uBiblioteca.h"
#include "connection/uConfigINI.h"
#include "platform/core/Errors.h"
#include "sales/uDmNota.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>

#include <memory>
#include <vector>

using platform::Currency;

namespace {

// One order line: product, quantity, line total.
struct Linha {
    // The three fields are spliced straight into SQL text; qtde and total go in unquoted, so they
    // must be numeric literals such as "2" or "20.00".
    const char* codPro;
    const char* qtde;
    const char* total;
};

// The modules a grouped invoice uses, over a fresh demo database, the clock on 16/12/2026 and the workstation's
// company 1. The orders made by the tests are dated in December 2026 and numbered from 9001.
class NotaAgrupadaFixture : public SearchFixture {
protected:
    // The base fixture runs first because the database it opens is used by everything below.
    // vCodEmpresaAtual is reset after company 1 is written to the INI, so no company value from an
    // earlier test is kept. Bonus shipments count by default; only the order-selection test
    // switches BONIFICACAO.
    void SetUp() override {
        SearchFixture::SetUp();
        nota = std::make_unique<TdmNota>();
        dmNota = nota.get();
        GravaINI(QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("1"));
        vCodEmpresaAtual.reset();
        configura("VENDAS", "BONIFICACAO", "NAO");
    }
    // Teardown runs in reverse order: dmNota is cleared before the module it points at is
    // destroyed, and the base fixture is torn down last.
    void TearDown() override {
        vCodEmpresaAtual.reset();
        dmNota = nullptr;
        nota.reset();
        SearchFixture::TearDown();
    }

    // Updates an existing CONFIG row only. If no row matches the section and key, nothing changes
    // and nothing reports it. Values are spliced in as text without escaping.
    void configura(const char* sessao, const char* conteudo, const char* valor) {
        db.exec(QStringLiteral("update CONFIG set VALOR = '%3' where SESSAO = '%1' and CONTEUDO = '%2'")
                    .arg(QLatin1String(sessao), QLatin1String(conteudo), QLatin1String(valor)));
    }

    // A sales order of customer codCli issued on day/12/2026; answers its key.
    QString pedido(int nr, int codCli, int dia, const char* cfop, std::vector<Linha> linhas,
                   const char* formulario = "PEDIDO") {
        // The key is five zeros followed by the number padded to five digits. For example, 9001
        // gives "0000009001", the same form that situacao's callers rebuild with "000000%1".
        const QString chave = QStringLiteral("00000%1").arg(nr, 5, 10, QLatin1Char('0'));
        // The day is padded to two digits, so dia 2 gives '2026-12-02'. TIPO_NF 'PD' is the
        // not-yet-invoiced state that situacao reports as "PD/-".
        db.exec(QStringLiteral("insert into PEDIDO (NR_INTEG, NR_PEDIDO, COD_CLI, DATA_EMI, CFOP, FORMULARIO, TIPO_NF) "
                               "values ('%1', '%2', %3, '2026-12-%4', '%5', '%6', 'PD')")
                    .arg(chave)
                    .arg(nr)
                    .arg(codCli)
                    .arg(dia, 2, 10, QLatin1Char('0'))
                    .arg(QLatin1String(cfop), QLatin1String(formulario)));
        // Item numbers restart at 1 in each order. proximoItem keeps ITENS_PD IDs unique across
        // the whole test, from 9001 up, which is why cleanup deletes rows with ID > 9000.
        int item = 0;
        for (const Linha& l : linhas)
            db.exec(
                QStringLiteral("insert into ITENS_PD (ID, NR_INTEG, ITEM, COD_PRO, QTDE, PC_TOTAL, CFOP) values "
                               "(%1, '%2', %3, '%4', %5, %6, '%7')")
                    .arg(++proximoItem)
                    .arg(chave)
                    .arg(++item)
                    .arg(QLatin1String(l.codPro), QLatin1String(l.qtde), QLatin1String(l.total), QLatin1String(cfop)));
        return chave;
    }

    // Lists every order and marks those numbered in the list, as the host screen does.
    void marca(std::initializer_list<int> numeros) {
        // The list is closed and reopened so that orders inserted since the last open are loaded.
        // An empty list of numbers leaves every order unmarked. A failed ASSERT here returns only
        // from marca, not from the test.
        auto& lista = nota->cdsPesqPedido;
        lista.Close();
        lista.Open();
        for (int nr : numeros) {
            ASSERT_TRUE(lista.Locate(QStringLiteral("NR_PEDIDO"), QString::number(nr))) << nr;
            lista.Edit();
            lista.FieldByName(QStringLiteral("IMPORTA")).SetAsString(QStringLiteral("S"));
            lista.Post();
        }
    }

    // The period is always 01/12 to 15/12/2026 and the exit date defaults to the 18th. The
    // customer code goes in as a string. The result is the new invoice's NR_NOTA, as the numbering
    // tests compare it.
    QString importa(int codCli, const char* tipo = "", int diaSaida = 18) {
        return nota->ImportarNotaAgrupada(QDateTime(QDate(2026, 12, 1), QTime()),
                                          QDateTime(QDate(2026, 12, 15), QTime()),
                                          QDateTime(QDate(2026, 12, diaSaida), QTime()), QString::number(codCli),
                                          QLatin1String(tipo), QStringLiteral("NF - NOTA FISCAL"));
    }

    // Both helpers read the first column of the first row the query returns.
    QString texto(const QString& sql) { return db.scalar(sql).toString(); }
    int conta(const QString& sql) { return db.scalar(sql).toInt(); }

    // The newest invoice's key.
    QString ultimaNota() { return texto(QStringLiteral("select max(NR_INTEG) from NOTAS")); }

    // "COD_PRO QTDE PC_UNIT PC_TOTAL CFOP TRIB_ICMS" of each item of an invoice, in item order.
    QStringList itens(const QString& nrInteg) {
        // Null CFOP or TRIB_ICMS shows as '-'. The casts show amounts with four decimals, e.g.
        // 4.0000, which is the form the expected strings use.
        QStringList r;
        for (const QVariantList& linha :
             db.rows(QStringLiteral("select COD_PRO || ' ' || cast(QTDE as varchar(30)) || ' ' || cast(PC_UNIT as "
                                    "varchar(30)) || ' ' || cast(PC_TOTAL as varchar(30)) || ' ' || coalesce(CFOP, "
                                    "'-') || ' ' || coalesce(TRIB_ICMS, '-') from ITENS_NF where NR_INTEG = '%1' "
                                    "order by ITEM")
                         .arg(nrInteg)))
            r << linha.value(0).toString();
        return r;
    }

    // "TIPO_NF/NR_NOTA" of an order.
    QString situacao(const QString& chave) {
        // Gives "PD/-" before invoicing and "NF/<number>" once the order is on an invoice.
        return texto(QStringLiteral("select TIPO_NF || '/' || coalesce(NR_NOTA, '-') from PEDIDO where NR_INTEG = '%1'")
                         .arg(chave));
    }

    // The fixed clock makes "today" 16/12/2026, which the tests expect as DATA_EMI and DT_NOTA and
    // as the base for "tomorrow".
    FixedClock relogio{QDateTime(QDate(2026, 12, 16), QTime(10, 0))};
    std::unique_ptr<TdmNota> nota;
    // Pre-incremented before use, so the first line inserted gets ID 9001.
    int proximoItem = 9000;
};

// The order lines of one product are summed: the total is the sum of the lines, never the quantity times a
// rounded average price.
TEST_F(NotaAgrupadaFixture, LinesOfAProductMergeIntoOneItemKeepingTheirTotal) {
    // Each case is two single-line orders of the same product, plus the one merged item they
    // should give.
    struct Caso {
        const char* nome;
        Linha primeira;
        Linha segunda;
        const char* esperado;
    } casos[] = {
        {"same price", {"000001", "2", "20.00"}, {"000001", "2", "20.00"}, "000001 4.0000 10.0000 40.0000 5102 000"},
        {"two prices", {"000001", "2", "20.00"}, {"000001", "2", "24.00"}, "000001 4.0000 11.0000 44.0000 5102 000"},
        {"price of many decimals",
         {"000001", "10000", "333.33"},
         {"000001", "20000", "666.67"},
         "000001 30000.0000 0.0333 1000.0000 5102 000"},
    };
    // Orders accumulate across cases, so each case takes two fresh numbers and marks only its own
    // pair.
    int nr = 9001;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Third case as a worked example: 10000 units for 333.33 plus 20000 for 666.67 give 30000
        // units totalling 1000.00. The unit price rounds to 0.0333, and 30000 × 0.0333 would be
        // 999.00, so the item keeps the summed total instead.
        const int primeiro = nr++, segundo = nr++;
        pedido(primeiro, 1, 2, "5102", {c.primeira});
        pedido(segundo, 1, 3, "5102", {c.segunda});
        marca({primeiro, segundo});
        importa(1);
        const QString nrInteg = ultimaNota();
        EXPECT_EQ(itens(nrInteg), QStringList{QLatin1String(c.esperado)});
        // Field 3 of the expected string is PC_TOTAL. Both the products total and the invoice
        // total must equal it here.
        const QString total = QString::fromLatin1(c.esperado).section(u' ', 3, 3);
        EXPECT_EQ(Currency::FromString(
                      texto(QStringLiteral("select VLR_TOT_PR from NOTAS where NR_INTEG = '%1'").arg(nrInteg))),
                  Currency::FromString(total));
        EXPECT_EQ(Currency::FromString(
                      texto(QStringLiteral("select VLR_TOT_NF from NOTAS where NR_INTEG = '%1'").arg(nrInteg))),
                  Currency::FromString(total));
    }
}

TEST_F(NotaAgrupadaFixture, TheInvoiceTakesTheCustomerTheFormAndTheCallersExitDate) {
    const QString a = pedido(9001, 1, 2, "5102", {{"000001", "2", "5.00"}, {"000002", "1", "8.99"}});
    const QString b = pedido(9002, 1, 10, "5102", {{"000001", "1", "2.50"}});
    // vPedidoCliente is set before the import and shows up in OBS as "Pedido Cliente: PC-77".
    nota->vPedidoCliente = QStringLiteral("PC-77");
    marca({9001, 9002});
    // The invoice list is opened before the import so the test can see that the import refreshes
    // it with one more row.
    nota->cdsPesqNotas.Open();
    const int listadas = nota->cdsPesqNotas.RecordCount();
    importa(1, "", 18);
    EXPECT_EQ(nota->cdsPesqNotas.RecordCount(), listadas + 1) << "the open invoice list shows the new invoice";

    const QString nrInteg = ultimaNota();
    const QString nrNota = texto(QStringLiteral("select NR_NOTA from NOTAS where NR_INTEG = '%1'").arg(nrInteg));
    EXPECT_EQ(texto(QStringLiteral("select CODCAD || '|' || NOME || '|' || CIDADE || '|' || UF || '|' || CNPJ || '|' "
                                   "|| COND_PGTO || '|' || QTDE_PARC || '|' || CFOP || '|' || NAT_OPER || '|' || "
                                   "STATUS || '|' || TIPO_NF || '|' || E_S || '|' || CODEMPRESA || '|' || DATA_EMI || "
                                   "'|' || DATA_SAIDA || '|' || OBS from NOTAS where NR_INTEG = '%1'")
                        .arg(nrInteg))
                  .toStdString(),
              QStringLiteral("1|MERCEARIA SÃO JOSÉ LTDA|SÃO PAULO|SP|11.222.333/0001-81|30/60 DIAS|2|5102|VENDA DE "
                             "MERCADORIA ADQUIRIDA OU RECEBIDA DE TERCEIROS|NF|NF|S|1|2026-12-16|2026-12-18| LOJA: "
                             "MERCEARIA SÃO JOSÉ  Nr.Pedido:  Pedido Cliente: PC-77")
                  .toStdString());
    // Product 000001 merges 2 units for 5.00 and 1 for 2.50 into 3 units for 7.50 at 2.50 each.
    // The second order's date, the 10th, is still inside the period.
    EXPECT_EQ(itens(nrInteg), (QStringList{QStringLiteral("000001 3.0000 2.5000 7.5000 5102 000"),
                                           QStringLiteral("000002 1.0000 8.9900 8.9900 5102 060")}))
        << "in the products' catalogue order";
    // Checks each item's unit and gross weight in item order, built with Firebird's list() over an
    // ordered subquery.
    EXPECT_EQ(texto(QStringLiteral("select list(ITEM || ':' || UNID || ':' || cast(PESO_BRU as varchar(20)), ' ') "
                                   "from (select * from ITENS_NF where NR_INTEG = '%1' order by ITEM)")
                        .arg(nrInteg)),
              QStringLiteral("1:UN:1.8000 2:UN:0.6000"));
    // Both orders change from PD to NF with the invoice's number.
    for (const QString& chave : {a, b})
        EXPECT_EQ(situacao(chave), QStringLiteral("NF/") + nrNota) << chave.toStdString();
    // NOTASAUX holds one row per invoiced order, linking its number to its key.
    EXPECT_EQ(texto(QStringLiteral("select list(NR_PEDIDO || '=' || NR_INTEG, ' ') from (select * from NOTASAUX "
                                   "where NR_NOTA = '%1' order by NR_PEDIDO)")
                        .arg(nrNota)),
              QStringLiteral("9001=") + a + QStringLiteral(" 9002=") + b);
    // DT_NOTA is the clock's day, the 16th, not the exit date of the 18th.
    EXPECT_EQ(texto(QStringLiteral("select DT_NOTA from PEDIDO where NR_INTEG = '%1'").arg(a)),
              QStringLiteral("2026-12-16"));
    // After a successful import the order list is no longer filtered and cdsNotas is closed.
    EXPECT_FALSE(nota->cdsPesqPedido.Filtered());
    EXPECT_FALSE(nota->cdsNotas.Active());
}

// Without an exit date from the caller the invoice leaves tomorrow with several companies in the database,
// otherwise on the period's last day.
TEST_F(NotaAgrupadaFixture, WithoutAnExitDateTheConfigurationDecidesIt) {
    // With MULTIEMPRESA SIM the exit date is the clock's day plus one, the 17th. With NAO it is
    // the period's end, the 15th.
    const struct {
        const char* multiEmpresa;
        QDate saida;
    } casos[] = {{"SIM", QDate(2026, 12, 17)}, {"NAO", QDate(2026, 12, 15)}};
    int nr = 9001;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.multiEmpresa);
        configura("SISTEMA", "MULTIEMPRESA", c.multiEmpresa);
        pedido(nr, 1, 2, "5102", {{"000001", "1", "2.50"}});
        marca({nr++});
        // Passes a null QDateTime as the exit date and an empty form type, so no form filter
        // applies.
        nota->ImportarNotaAgrupada(QDateTime(QDate(2026, 12, 1), QTime()), QDateTime(QDate(2026, 12, 15), QTime()),
                                   QDateTime(), QStringLiteral("1"), QString(), QStringLiteral("NF - NOTA FISCAL"));
        EXPECT_EQ(
            db.scalar(QStringLiteral("select DATA_SAIDA from NOTAS where NR_INTEG = '%1'").arg(ultimaNota())).toDate(),
            c.saida);
    }
}

// Of the marked orders only those of the chosen customer, in the period, of the form asked for and (when the
// configuration says so) not bonus shipments enter the invoice; only those are marked as invoiced.
TEST_F(NotaAgrupadaFixture, OnlyTheOrdersWhoseLinesEnterTheInvoiceAreMarkedInvoiced) {
    struct Caso {
        const char* nome;
        const char* bonificacao;
        const char* tipo;
        // Orders expected on the invoice, in ascending order, matching both the PEDIDO scan and
        // the NOTASAUX list.
        QStringList entram; // order numbers
    } casos[] = {
        {"bonus shipments in", "NAO", "", {"9001", "9005", "9006"}},
        {"bonus shipments out", "SIM", "", {"9001", "9006"}},
        {"one form", "NAO", "PEDIDO", {"9001", "9005"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts from a clean set of orders 9001–9007 and no links, so the previous
        // case's invoiced orders and links cannot be counted again.
        db.exec(QStringLiteral("delete from ITENS_PD where ID > 9000"));
        db.exec(QStringLiteral("delete from PEDIDO where NR_PEDIDO starting with '900'"));
        db.exec(QStringLiteral("delete from NOTASAUX"));
        configura("VENDAS", "BONIFICACAO", c.bonificacao);
        pedido(9001, 1, 5, "5102", {{"000001", "1", "2.50"}});
        pedido(9002, 1, 20, "5102", {{"000001", "1", "2.50"}}); // after the period
        pedido(9003, 2, 5, "5102", {{"000001", "1", "2.50"}});  // another customer
        pedido(9004, 1, 5, "5102", {{"000001", "1", "2.50"}});  // not marked
        pedido(9005, 1, 6, "5.949", {{"000001", "1", "2.50"}}); // a bonus shipment
        pedido(9006, 1, 7, "5102", {{"000001", "1", "2.50"}}, "BALCAO");
        // Marked and in the period, yet with zero quantity it never appears among the invoiced
        // orders.
        pedido(9007, 1, 8, "5102", {{"000001", "0", "0"}}); // nothing sold
        marca({9001, 9002, 9003, 9005, 9006, 9007});
        importa(1, c.tipo);

        const QString nrInteg = ultimaNota();
        const QString nrNota = texto(QStringLiteral("select NR_NOTA from NOTAS where NR_INTEG = '%1'").arg(nrInteg));
        // Every order that enters has one unit, so the summed quantity equals the number of orders
        // that entered. For example, the first case gives 3.
        EXPECT_EQ(texto(QStringLiteral("select sum(QTDE) from ITENS_NF where NR_INTEG = '%1'").arg(nrInteg)).toDouble(),
                  c.entram.size());
        QStringList faturados;
        // Scans all seven orders, including the unmarked 9004, and collects those now carrying
        // this invoice's number.
        for (int nr = 9001; nr <= 9007; ++nr)
            if (situacao(QStringLiteral("000000%1").arg(nr)) == QStringLiteral("NF/") + nrNota)
                faturados << QString::number(nr);
        EXPECT_EQ(faturados, c.entram);
        EXPECT_EQ(texto(QStringLiteral("select list(NR_PEDIDO, ',') from (select * from NOTASAUX where NR_NOTA = '%1' "
                                       "order by NR_PEDIDO)")
                            .arg(nrNota)),
                  c.entram.join(u','));
    }
}

TEST_F(NotaAgrupadaFixture, EachItemKeepsItsOrdersCfopAndATaxSituation) {
    // With the product's TRIB_ICMS cleared and the company's CST set to 041, the item under the
    // new CFOP 5910 takes 041, while 5102 and 5405 take 000 and 060.
    db.exec(QStringLiteral("update PRODUTO set TRIB_ICMS = null where CODIGO = '000001'"));
    db.exec(QStringLiteral("update EMPRESA set CST = '041'"));
    db.exec(QStringLiteral("insert into CFOP (CODIGO, DESCRICAO) values ('5910', 'REMESSA EM BONIFICAÇÃO')"));
    pedido(9001, 1, 2, "5405", {{"000001", "1", "2.50"}});
    pedido(9002, 1, 3, "5102", {{"000001", "2", "5.00"}});
    pedido(9003, 1, 4, "5910", {{"000001", "3", "7.50"}});
    marca({9001, 9002, 9003});
    importa(1);

    const QString nrInteg = ultimaNota();
    // One product on three CFOPs gives three items. They are listed by CFOP ascending, not by
    // order date, since 9001 with 5405 comes second.
    EXPECT_EQ(itens(nrInteg), (QStringList{QStringLiteral("000001 2.0000 2.5000 5.0000 5102 000"),
                                           QStringLiteral("000001 1.0000 2.5000 2.5000 5405 060"),
                                           QStringLiteral("000001 3.0000 2.5000 7.5000 5910 041")}));
    EXPECT_EQ(texto(QStringLiteral("select CFOP || '|' || NAT_OPER from NOTAS where NR_INTEG = '%1'").arg(nrInteg)),
              QStringLiteral("5102|VENDA DE MERCADORIA ADQUIRIDA OU RECEBIDA DE TERCEIROS"))
        << "the header keeps the customer's CFOP and names the first item's";
}

TEST_F(NotaAgrupadaFixture, WithNothingToInvoiceNothingIsCreated) {
    pedido(9001, 1, 2, "5102", {{"000001", "1", "2.50"}});
    pedido(9002, 1, 25, "5102", {{"000001", "1", "2.50"}});
    pedido(9003, 2, 2, "5102", {{"000001", "1", "2.50"}});
    // Both counts are read before the cases so the end of the test can show no invoice was written
    // and no key was drawn. gen_id(..., 0) reads the generator without advancing it.
    const int notas = conta(QStringLiteral("select count(*) from NOTAS"));
    const int controle = conta(QStringLiteral("select gen_id(SEQ_NR_INTEG, 0) from RDB$DATABASE"));
    struct Caso {
        const char* nome;
        std::initializer_list<int> marcados;
        const char* mensagem;
    } casos[] = {
        {"none marked", {}, "Nenhum pedido do cliente 1 está marcado"},
        {"another customer's", {9003}, "Nenhum pedido do cliente 1 está marcado"},
        {"outside the period", {9002}, "não têm itens entre 01/12/2026 e 15/12/2026"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        marca(c.marcados);
        // Every case must throw. Reaching the next line means no error was raised.
        try {
            importa(1);
            ADD_FAILURE() << "no error";
        } catch (const platform::Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.mensagem))) << e.Message().toStdString();
        }
        // The order list's filter is removed on the error path too.
        EXPECT_FALSE(nota->cdsPesqPedido.Filtered());
    }
    EXPECT_EQ(conta(QStringLiteral("select count(*) from NOTAS")), notas);
    EXPECT_EQ(conta(QStringLiteral("select gen_id(SEQ_NR_INTEG, 0) from RDB$DATABASE")), controle) << "no number drawn";
    EXPECT_EQ(situacao(QStringLiteral("0000009001")), QStringLiteral("PD/-"));
    // Customer 0 raises an error as well.
    EXPECT_THROW(importa(0), platform::Exception);
}

// A save refused half-way keeps nothing: no invoice, no item, no order marked, no link; the error names the
// numbers drawn. Once the cause is gone the same orders are invoiced.
TEST_F(NotaAgrupadaFixture, ASaveThatFailsHalfWayKeepsNothingAndNamesTheNumbersDrawn) {
    // causa is run before the import to make the save fail, and remedio undoes it. %1 in causa
    // becomes the invoice number about to be drawn. motivo is text the error message must contain.
    struct Caso {
        const char* nome;
        const char* causa;
        const char* remedio;
        const char* motivo;
    } casos[] = {
        // The second item's number is taken already.
        {"an item refused",
         "insert into ITENS_NF (NR_ITENSNF, NR_INTEG) select gen_id(SEQ_NR_ITENSNF, 0) + 2, 'X%1' from RDB$DATABASE",
         "delete from ITENS_NF where NR_INTEG starting with 'X'", "PK_ITENS_NF"},
        // A weight beyond what an amount can hold, before anything is written.
        {"an item that cannot be computed", "update PRODUTO set PESO_BRUTO = 99999999999 where CODIGO = '000005'",
         "update PRODUTO set PESO_BRUTO = 1 where CODIGO = '000005'", "fora do intervalo"},
        // The invoice and the orders are written; the second order's link is refused.
        {"an order link refused", "insert into NOTASAUX (NR_NOTA, NR_PEDIDO) values ('%1', '9002')",
         "delete from NOTASAUX", "PK_NOTASAUX"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        db.exec(QStringLiteral("delete from ITENS_PD where ID > 9000"));
        db.exec(QStringLiteral("delete from PEDIDO where NR_PEDIDO starting with '900'"));
        // The 10000 units of 000005 turn the huge PESO_BRUTO of the second case into a weight too
        // large for an amount.
        const QString a = pedido(9001, 1, 2, "5102", {{"000001", "2", "5.00"}, {"000005", "10000", "47900.00"}});
        const QString b = pedido(9002, 1, 3, "5102", {{"000002", "1", "8.99"}});
        marca({9001, 9002});
        // The invoice will take the next number of its type.
        const QString proxima = fGeraNrNota(QStringLiteral("NF"));
        db.exec(QString::fromLatin1(c.causa).arg(proxima));
        const int notas = conta(QStringLiteral("select count(*) from NOTAS"));
        const int itensNf = conta(QStringLiteral("select count(*) from ITENS_NF"));
        const int links = conta(QStringLiteral("select count(*) from NOTASAUX"));
        // Earlier messages are cleared so leftovers from previous cases do not mix with this
        // case's output.
        messages->entries.clear();

        QString mensagem;
        try {
            importa(1);
        } catch (const platform::Exception& e) {
            mensagem = e.Message();
        }
        ASSERT_FALSE(mensagem.isEmpty()) << "the failure was not reported";
        // The generator's current value, padded to ten digits, is the NR_INTEG drawn for the
        // failed invoice. The message must name it, and no NOTAS row may carry it.
        const QString controle = QStringLiteral("%1").arg(
            conta(QStringLiteral("select gen_id(SEQ_NR_INTEG, 0) from RDB$DATABASE")), 10, 10, QLatin1Char('0'));
        EXPECT_TRUE(mensagem.contains(proxima)) << mensagem.toStdString();
        EXPECT_TRUE(mensagem.contains(controle)) << mensagem.toStdString();
        EXPECT_TRUE(mensagem.contains(QLatin1String(c.motivo))) << mensagem.toStdString();
        EXPECT_EQ(conta(QStringLiteral("select count(*) from NOTAS")), notas);
        EXPECT_EQ(conta(QStringLiteral("select count(*) from NOTAS where NR_INTEG = '%1'").arg(controle)), 0);
        EXPECT_EQ(conta(QStringLiteral("select count(*) from ITENS_NF")), itensNf);
        EXPECT_EQ(conta(QStringLiteral("select count(*) from NOTASAUX")), links);
        EXPECT_EQ(situacao(a), QStringLiteral("PD/-"));
        EXPECT_EQ(situacao(b), QStringLiteral("PD/-"));
        EXPECT_FALSE(nota->cdsPesqPedido.Filtered());

        // After the cause is removed the orders are marked again and imported. They get the same
        // invoice number, with three items: 000001, 000005 and 000002.
        db.exec(QString::fromLatin1(c.remedio));
        marca({9001, 9002});
        importa(1);
        EXPECT_EQ(situacao(a), QStringLiteral("NF/") + proxima);
        EXPECT_EQ(situacao(b), QStringLiteral("NF/") + proxima);
        EXPECT_EQ(itens(ultimaNota()).size(), 3);
    }
}

} // namespace

// The company named in config.ini is the one the numbers are drawn for and the one the invoices are stored under,
// so each new invoice takes the next number of that company.
TEST_F(NotaAgrupadaFixture, NumbersAdvanceForTheInstallationsCompany) {
    // Company 2 is written to the INI after SetUp wrote company 1, with several companies enabled,
    // so numbers are drawn for company 2.
    configura("SISTEMA", "MULTIEMPRESA", "SIM");
    GravaINI(QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("2"));
    QStringList numeros;
    for (int nr : {9001, 9002, 9003}) {
        pedido(nr, 1, 2, "5102", {{"000001", "1", "2.50"}});
        marca({nr});
        numeros << importa(1);
    }
    // Company 2's numbering starts at 000001, so the demo data holds no earlier NF invoices for
    // company 2.
    EXPECT_EQ(numeros, (QStringList{QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("000003")}));
    EXPECT_EQ(texto(QStringLiteral("select list(NR_NOTA || ':' || CODEMPRESA, ' ') from (select * from NOTAS where "
                                   "CODEMPRESA = 2 order by NR_NOTA)")),
              QStringLiteral("000001:2 000002:2 000003:2"));
}

// Another workstation stores the number this invoice drew while its items are made (here: the item-number procedure
// stores it on a transaction of its own). The database refuses the second invoice with that number, and the invoice
// is stored under the next one, which is the number answered, written on the order and linked.
TEST_F(NotaAgrupadaFixture, ANumberAnotherWorkstationStoredFirstIsDrawnAgain) {
    // The replaced procedure inserts, on its first call only, a rival NF invoice keyed
    // '0000000000' that takes the next number for company 1. Every call still returns the next
    // item number. Rows written inside a procedure run by the import share its transaction, so the
    // rival row really stands for another workstation only if it is committed separately, as the
    // test's heading says.
    db.exec(QStringLiteral(
        "create or alter procedure CRIANRITENSNF returns (VNRITENSNF integer) as begin "
        "if (not exists(select 1 from NOTAS where NR_INTEG = '0000000000')) then "
        "insert into NOTAS (NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA) select '0000000000', lpad(max(cast(NR_NOTA as "
        "integer)) + 1, 6, '0'), 'NF', 1 from NOTAS where TIPO_NF = 'NF' and CODEMPRESA = 1; "
        "VNRITENSNF = next value for SEQ_NR_ITENSNF; end"));
    const QString chave = pedido(9001, 1, 2, "5102", {{"000001", "2", "5.00"}, {"000002", "1", "8.99"}});
    marca({9001});
    const QString nrNota = importa(1);

    const QString rival = texto(QStringLiteral("select NR_NOTA from NOTAS where NR_INTEG = '0000000000'"));
    ASSERT_FALSE(rival.isEmpty());
    // The invoice took the number right after the rival's, so the collision was resolved by
    // drawing one more.
    EXPECT_EQ(nrNota.toInt(), rival.toInt() + 1);
    const QString nrInteg = ultimaNota();
    EXPECT_EQ(texto(QStringLiteral("select NR_NOTA from NOTAS where NR_INTEG = '%1'").arg(nrInteg)), nrNota);
    EXPECT_EQ(itens(nrInteg).size(), 2) << "the items came along";
    EXPECT_EQ(situacao(chave), QStringLiteral("NF/") + nrNota);
    EXPECT_EQ(texto(QStringLiteral("select NR_NOTA from NOTASAUX where NR_PEDIDO = '9001'")), nrNota);
    // No type, company and number combination may occur twice in NOTAS.
    EXPECT_EQ(conta(QStringLiteral("select count(*) from (select NR_NOTA from NOTAS group by TIPO_NF, CODEMPRESA, "
                                   "NR_NOTA having count(*) > 1)")),
              0);
}

// Two workstations on one server make 50 grouped invoices each at the same moment, for the same company: every
// invoice gets a number of its own, the number each workstation answered is the one stored, and every order link
// names exactly one invoice.
class NotaAgrupadaServidorTest : public ModulesFixture {};

TEST_F(NotaAgrupadaServidorTest, TwoWorkstationsMakingInvoicesAtOnceNeverShareANumber) {
    GravaINI(QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("1"));
    const struct {
        int pedido;
        int cliente;
    } estacoes[] = {{9101, 1}, {9102, 2}};
    for (const auto& e : estacoes) {
        // The keys here are "00000" followed by the four-digit order number, e.g. "000009101". The
        // single item's ID equals the order number.
        db.exec(QStringLiteral("insert into PEDIDO (NR_INTEG, NR_PEDIDO, COD_CLI, DATA_EMI, CFOP, FORMULARIO, TIPO_NF) "
                               "values ('00000%1', '%1', %2, '2026-12-05', '5102', 'PEDIDO', 'PD')")
                    .arg(e.pedido)
                    .arg(e.cliente));
        db.exec(QStringLiteral("insert into ITENS_PD (ID, NR_INTEG, ITEM, COD_PRO, QTDE, PC_TOTAL, CFOP) values (%1, "
                               "'00000%1', 1, '000001', 2, 5.00, '5102')")
                    .arg(e.pedido));
    }
    // Keys of the invoices already stored, used to tell the new invoices apart from them.
    const QStringList antes = [this] {
        QStringList r;
        for (const QVariantList& l : db.rows(QStringLiteral("select NR_INTEG from NOTAS")))
            r << l.value(0).toString();
        return r;
    }();

    constexpr int Cada = 50;
    QStringList mostrados;
    {
        FirebirdServer server;
        ASSERT_TRUE(server.started()) << server.error().toStdString();
        const QString banco = server.databaseName(db.path());
        // The adjustments run once before the workstations start.
        ASSERT_TRUE(DmConexao->ConectaLocal(banco));
        DmConexao->FBConnection.Close();
        std::vector<std::unique_ptr<QProcess>> processos;
        for (const auto& e : estacoes) {
            auto p = std::make_unique<QProcess>();
            // Each process gets the database, the executable folder, the invoice count, its order
            // number and its customer code. It prints each number it answered on its own line.
            p->start(QStringLiteral(PIXADRO_CRIA_NOTAS), {banco, exe.folder(), QString::number(Cada),
                                                          QString::number(e.pedido), QString::number(e.cliente)});
            processos.push_back(std::move(p));
        }
        for (auto& p : processos) {
            // Each process may take up to 240 seconds. A non-zero exit code fails the test with
            // the process's error output.
            ASSERT_TRUE(p->waitForFinished(240000));
            ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            mostrados += QString::fromLatin1(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        }
    }

    // Every one of the 100 invoices must have printed a number.
    ASSERT_EQ(mostrados.size(), 2 * Cada);
    QSet<QString> guardados;
    int novas = 0;
    // Only invoices whose key was not there before are checked. Each must be an NF invoice of
    // company 1.
    for (const QVariantList& l : db.rows(QStringLiteral("select NR_INTEG, NR_NOTA, TIPO_NF, CODEMPRESA from NOTAS"))) {
        if (antes.contains(l.value(0).toString()))
            continue;
        ++novas;
        guardados.insert(l.value(1).toString());
        EXPECT_EQ(l.value(2).toString(), QStringLiteral("NF"));
        EXPECT_EQ(l.value(3).toInt(), 1);
    }
    EXPECT_EQ(novas, 2 * Cada);
    // A set smaller than 100 means two stored invoices share a number.
    EXPECT_EQ(guardados.size(), 2 * Cada) << "a number was stored twice";
    EXPECT_EQ(guardados, QSet<QString>(mostrados.begin(), mostrados.end()))
        << "the numbers answered are the ones stored";
    // For each link of the two orders, counts the invoices carrying that link's number. It must be
    // exactly one per link, across all 100 links.
    const auto links = db.rows(QStringLiteral("select x.NR_NOTA, (select count(*) from NOTAS n where n.NR_NOTA = "
                                              "x.NR_NOTA) from NOTASAUX x where x.NR_PEDIDO in ('9101', '9102')"));
    EXPECT_EQ(links.size(), 2 * Cada);
    for (const QVariantList& l : links)
        EXPECT_EQ(l.value(1).toInt(), 1) << l.value(0).toString().toStdString();
}
