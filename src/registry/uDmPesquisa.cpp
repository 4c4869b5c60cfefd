#include "registry/uDmPesquisa.h"

#include "common/uBiblioteca.h"
#include "common/uFuncoes.h"
#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"
#include "receivables/uDmRegras.h"
#include "registry/uSql.h"

#include <QRegularExpression>

#include <utility>

TdmPesquisa* dmPesquisa = nullptr;

using platform::data::TClientDataSet;
using platform::data::TFieldType;

namespace {

platform::data::TSQLConnection* conexao() {
    return DmConexao ? &DmConexao->FBConnection : nullptr;
}

QString linhas(std::initializer_list<const char*> partes) {
    QStringList l;
    for (const char* p : partes)
        l << QString::fromUtf8(p);
    return l.join(u'\n');
}

struct Campo {
    const char* nome;
    TFieldType tipo;
    int tamanho = 0;
    int precisao = 0;
    int escala = 0;
};

void adicionarCampos(TClientDataSet& cds, std::initializer_list<Campo> campos) {
    for (const Campo& c : campos)
        cds.AddField(platform::data::fieldDef(QString::fromUtf8(c.nome), c.tipo, c.tamanho, c.precisao, c.escala));
}

using Parametros = std::vector<std::pair<QString, QString>>;

// Closes the dataset, gives it the text, binds the named text parameters and opens it.
void abrirComTexto(TClientDataSet& cds, const QString& texto, const Parametros& parametros = {}) {
    cds.Close();
    cds.SetCommandText(texto);
    for (const auto& [nome, valor] : parametros)
        cds.Params.ParamByName(nome).SetAsString(valor);
    cds.Open();
}

const QString colunasCadastro = QStringLiteral(
    "CODCAD, NOME, FANTASIA, ENDERECO, NUMERO, ENDCOMPL, BAIRRO, CIDADE, COD_IBGE, UF, CEP, TELEFONE, CELULAR, FAX, "
    "EMAIL, WEBSITE, CNPJ, IE, IM, DATA, TIPO, TP_JUR, ATIVIDADE, LIMITE_CRED, CLASFIC, SUFRAMA, SIMPLES, NR_INTEG, "
    "PERC_DESC, PERC_COMI, COD_TRANS, NOME_TRANS, NR_PARCELAS, COND_PGTO, ATIVO, SEQU_ROTA, DIA_SEMA_AC, TIPO_FECHAM, "
    "CFOP, ROTA, INDFINAL");

const QString colunasCadGeral = QStringLiteral(
    "CODCAD, NOME, FANTASIA, ENDERECO, NUMERO, ENDCOMPL, BAIRRO, CIDADE, COD_IBGE, UF, CEP, TELEFONE, CELULAR, FAX, "
    "EMAIL, WEBSITE, CNPJ, IE, IM, DATA, TIPO, TP_JUR, ATIVIDADE, LIMITE_CRED, CLASFIC, SUFRAMA, NR_INTEG, PERC_DESC, "
    "PERC_COMI, COD_TRANS, NOME_TRANS, NR_PARCELAS, COND_PGTO, ATIVO, CFOP, simples, rota, INDFINAL, COD_VEND, "
    "NOME_VEND, TABPRECO, ID_TABPRECO, formul_nf, CODPLCONTA, CODCENTROCUST, OBS, codemp, nf_perc");

const QString colunasCredito =
    QStringLiteral("select a.id, a.cod_cli, a.data, a.valor, a.nr_integ, a.e_s, a.nr_pedido, b.nome from credito a "
                   "inner join cadastro b on a.cod_cli = b.codcad");

// Activity condition shared by the registry and product searches.
QString condicaoAtivo(const QString& vAtivo) {
    return vAtivo == QLatin1String("S") ? QStringLiteral(" where ATIVO <> 'Z'") : QStringLiteral(" where ATIVO = 'S'");
}

const QString identificador = QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*");

} // namespace

QString fColunaPesquisa(const QString& vColuna) {
    static const QRegularExpression coluna(QStringLiteral("^%1\\.%1$").arg(identificador));
    if (!coluna.match(vColuna).hasMatch())
        throw platform::EDatabaseError(QStringLiteral("Coluna de pesquisa inválida: \"%1\".").arg(vColuna));
    return vColuna;
}

QString fOrdemPesquisa(const QString& vOrdem) {
    static const QRegularExpression ordem(
        QStringLiteral("^\\s*%1(\\.%1)?\\s*(,\\s*%1(\\.%1)?\\s*)*$").arg(identificador));
    if (!ordem.match(vOrdem).hasMatch())
        throw platform::EDatabaseError(QStringLiteral("Ordenação de pesquisa inválida: \"%1\".").arg(vOrdem));
    return vOrdem.trimmed();
}

TdmPesquisa::TdmPesquisa()
    : PesqProduto(
          conexao(), QStringLiteral("PesqProduto"),
          linhas({"select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, PC_CUSTO, PRECO, "
                  "REDU7, REDU12, REDU18,",
                  "SALDO, TIPO_PROD, UNIDADE, NCM, ORIGEM, TRIB_ICMS, MARCA, MODELO, ENCOMENDA, APL_DESC, "
                  "NR_INTEG, INTEGRA_ET, TIPO_ALIQ,",
                  "COMISSAO,PESO_BRUTO, PESO_LIQ, IPI, MOD_PIS, MOD_COFINS,",
                  " ALIQ_CRED, CFOP,ATIVO,CODANP,"
                  "LOCALIZACAO,CEST,",
                  "PERC_DESC, PRECO_PROMO,obs,MARG_CONTR,PRECO_ATACADO,", "COD_ORIGINAL", "", "  from PRODUTO"}),
          true),
      PesqApli(conexao(), QStringLiteral("PesqApli"),
               linhas({"select", "", "OBS    from  OBSPRO", "where", "COD_PRO=:COD_PRO  "})),
      PesqGrupoProdutos(conexao(), QStringLiteral("PesqGrupoProdutos"),
                        linhas({"select", "ID,", "CODIGO,", "NOME,", "PERC_COMI,", "Tipo", "from GRUPOPROD"}), true),
      PesqCadPro(conexao(), QStringLiteral("PesqCadPro"), tSqlPesquisa().SqlPesqProduto(), true),
      BuscaFabProd(conexao(), QStringLiteral("BuscaFabProd"),
                   QStringLiteral("select ID, COD_PRO, NOME_PRO, PRECO, MARCA, NUMERO, saldo, custo, cod_barra from "
                                  "fabricantes where cod_pro = :cod_pro"),
                   true),
      PesqCadastroChain(conexao(), QStringLiteral("PesqCadastro"),
                        QStringLiteral("select %1 from cadastro").arg(colunasCadastro), true),
      PesqCadGeralChain(conexao(), QStringLiteral("PesqCadGeral"),
                        QStringLiteral("select %1 from cadastro").arg(colunasCadGeral), true),
      LocCadastro(conexao(), QStringLiteral("LocCadastro"),
                  QStringLiteral("select codcad, fantasia, nome from cadastro where ativo = 'S' and ID_TABPRECO = "
                                 ":ID_TABPRECO order by fantasia"),
                  true),
      PesqCredito(conexao(), QStringLiteral("PesqCredito"), colunasCredito, true),
      PesqSaldoCredito(
          conexao(), QStringLiteral("PesqSaldoCredito"),
          QStringLiteral("select t.totalentrada, t.totalsaida, cast(t.totalentrada - t.totalsaida as numeric(18,4)) "
                         "as Saldo from (select cast(coalesce((select sum(valor) from credito where cod_cli = :cod_cli "
                         "and E_S = 'E'), 0) as numeric(18,4)) as totalentrada, cast(coalesce((select sum(valor) from "
                         "credito where cod_cli = :cod_cli and E_S = 'S'), 0) as numeric(18,4)) as totalsaida from "
                         "rdb$database) t"),
          true),
      SelecComprasEtiq(conexao(), QStringLiteral("SelecComprasEtiq"), {}, true) {
    PesqProduto.dsp.Options |= platform::data::poQuoteNames;
    cdsPesqProduto.AfterScroll = [this](TClientDataSet& ds) { cdsPesqProdutoAfterScroll(ds); };

    cdsPesqApli.Params.ParamByName(QStringLiteral("COD_PRO")).DataType = TFieldType::ftString;
    cdsPesqApli.AddField(QStringLiteral("OBS"), TFieldType::ftString, 300);

    cdsPesqGrupoProdutos.AddField(QStringLiteral("ID"), TFieldType::ftInteger, 0, true);
    cdsPesqGrupoProdutos.AddField(QStringLiteral("NOME"), TFieldType::ftString, 50);
    platform::data::TFieldDef comissao =
        platform::data::fieldDef(QStringLiteral("PERC_COMI"), TFieldType::ftFMTBcd, 0, 15, 2);
    cdsPesqGrupoProdutos.AddField(comissao);
    cdsPesqGrupoProdutos.AddField(QStringLiteral("TIPO"), TFieldType::ftFixedChar, 2);
    cdsPesqGrupoProdutos.AddField(QStringLiteral("CODIGO"), TFieldType::ftString, 5);

    PesqCadPro.dsp.Options |= platform::data::poQuoteNames;
    cdsPesqCadPro.AfterScroll = [this](TClientDataSet& ds) { cdsPesqCadProAfterScroll(ds); };
    cdsBuscaFabProd.Params.ParamByName(QStringLiteral("cod_pro")).DataType = TFieldType::ftString;

    using enum TFieldType;
    adicionarCampos(cdsPesqCadGeral, {{"CODCAD", ftInteger},
                                      {"NOME", ftString, 80},
                                      {"FANTASIA", ftString, 60},
                                      {"ENDERECO", ftString, 80},
                                      {"NUMERO", ftString, 10},
                                      {"ENDCOMPL", ftString, 40},
                                      {"BAIRRO", ftString, 40},
                                      {"CIDADE", ftString, 40},
                                      {"COD_IBGE", ftString, 7},
                                      {"UF", ftFixedChar, 2},
                                      {"CEP", ftString, 9},
                                      {"TELEFONE", ftString, 20},
                                      {"CELULAR", ftString, 20},
                                      {"FAX", ftString, 20},
                                      {"EMAIL", ftString, 80},
                                      {"WEBSITE", ftString, 80},
                                      {"CNPJ", ftString, 18},
                                      {"IE", ftString, 20},
                                      {"IM", ftString, 20},
                                      {"DATA", ftDate},
                                      {"TIPO", ftString, 2},
                                      {"TP_JUR", ftFixedChar, 1},
                                      {"ATIVIDADE", ftString, 40},
                                      {"LIMITE_CRED", ftFMTBcd, 0, 15, 2},
                                      {"CLASFIC", ftString, 10},
                                      {"SUFRAMA", ftString, 10},
                                      {"NR_INTEG", ftString, 10},
                                      {"PERC_DESC", ftFMTBcd, 0, 9, 2},
                                      {"PERC_COMI", ftFMTBcd, 0, 9, 2},
                                      {"COD_TRANS", ftInteger},
                                      {"NOME_TRANS", ftString, 80},
                                      {"NR_PARCELAS", ftInteger},
                                      {"COND_PGTO", ftString, 30},
                                      {"ATIVO", ftFixedChar, 1},
                                      {"CFOP", ftString, 5},
                                      {"SIMPLES", ftFixedChar, 1},
                                      {"ROTA", ftString, 10},
                                      {"INDFINAL", ftFixedChar, 1},
                                      {"COD_VEND", ftInteger},
                                      {"NOME_VEND", ftString, 80},
                                      {"TABPRECO", ftString, 30},
                                      {"ID_TABPRECO", ftInteger},
                                      {"FORMUL_NF", ftString, 10},
                                      {"CODPLCONTA", ftString, 5},
                                      {"CODCENTROCUST", ftString, 5},
                                      {"OBS", ftString, 500},
                                      {"CODEMP", ftInteger},
                                      {"NF_PERC", ftFMTBcd, 0, 9, 2}});

    cdsLocCadastro.Params.ParamByName(QStringLiteral("ID_TABPRECO")).DataType = ftInteger;
    adicionarCampos(cdsLocCadastro, {{"CODCAD", ftInteger}, {"FANTASIA", ftString, 60}, {"NOME", ftString, 80}});

    adicionarCampos(cdsPesqCredito, {{"ID", ftInteger},
                                     {"COD_CLI", ftInteger},
                                     {"DATA", ftDate},
                                     {"VALOR", ftFMTBcd, 0, 15, 2},
                                     {"NR_INTEG", ftString, 10},
                                     {"E_S", ftFixedChar, 1},
                                     {"NR_PEDIDO", ftString, 10},
                                     {"NOME", ftString, 80}});

    for (platform::data::TParam& p : cdsPesqSaldoCredito.Params)
        p.DataType = ftInteger;
    adicionarCampos(
        cdsPesqSaldoCredito,
        {{"TOTALENTRADA", ftFMTBcd, 0, 18, 4}, {"TOTALSAIDA", ftFMTBcd, 0, 18, 4}, {"SALDO", ftFMTBcd, 0, 18, 4}});
    DataModuleCreate();
}

std::vector<platform::data::TClientDataSet*> TdmPesquisa::DataSets() {
    return {&cdsPesqProduto,  &cdsPesqApli,         &cdsPesqGrupoProdutos, &cdsPesqCadPro,
            &cdsBuscaFabProd, &cdsPesqCadastro,     &cdsPesqCadGeral,      &cdsLocCadastro,
            &cdsPesqCredito,  &cdsPesqSaldoCredito, &cdsSelecComprasEtiq};
}

void TdmPesquisa::DataModuleCreate() {
    for (TClientDataSet* ds : DataSets())
        ds->Close();
}

void TdmPesquisa::cdsPesqProdutoAfterScroll(TClientDataSet& DataSet) {
    // The notes follow the product; an empty result keeps the notes shown before.
    if (DataSet.RecordCount() <= 0)
        return;
    TBuscaCadastro busca;
    busca.FBuscaAplicProd(DataSet.FieldByName(QStringLiteral("codigo")).AsString());
}

void TdmPesquisa::cdsPesqCadProAfterScroll(TClientDataSet& DataSet) {
    if (fLerConfig(QStringLiteral("VENDAS"), QStringLiteral("EXIBFAB")) != QLatin1String("SIM"))
        return;
    // The product search may have left its manufacturer-number text in the dataset; the numbers of the current
    // product come from the stored text.
    if (!cdsBuscaFabProd.CommandText().isEmpty())
        cdsBuscaFabProd.SetCommandText({});
    if (!cdsBuscaFabProd.Params.FindParam(QStringLiteral("cod_pro")))
        cdsBuscaFabProd.Params.CreateParam(QStringLiteral("cod_pro"));
    cdsBuscaFabProd.Close();
    cdsBuscaFabProd.Params.ParamByName(QStringLiteral("cod_pro"))
        .SetAsString(DataSet.FieldByName(QStringLiteral("CODIGO")).AsString());
    cdsBuscaFabProd.Open();
}

void TdmPesquisa::PesqCadGeral(const QString& vCampo, const QString& vConteudo, const QString& vAtivo,
                               const QString& vRegistro, const QString& vIncremento, const QString& vTipo) {
    Q_UNUSED(vIncremento);
    QString sql = QStringLiteral("select %1 from CADASTRO").arg(colunasCadastro) + condicaoAtivo(vAtivo);
    Parametros parametros;
    const bool comTipo = !vRegistro.isEmpty() && vRegistro != QLatin1String("TODOS");
    auto condicaoTipo = [&] {
        if (!comTipo)
            return;
        sql += QStringLiteral(" and TIPO = :TIPO");
        parametros.emplace_back(QStringLiteral("TIPO"), vRegistro.left(2));
    };

    try {
        if (vCampo.isEmpty() || vConteudo.isEmpty()) {
            condicaoTipo();
            sql += QStringLiteral(" order by NOME");
        } else if (vCampo == QLatin1String("CNPJ / CPF")) {
            // Blanks typed between the groups of digits are dropped with the punctuation.
            const QString numeros = fTiraPontuacao(vConteudo).remove(u' ');
            QString documento;
            if (fSoNumeros(numeros) && numeros.size() == 11)
                documento =
                    numeros.mid(0, 3) + u'.' + numeros.mid(3, 3) + u'.' + numeros.mid(6, 3) + u'-' + numeros.mid(9, 2);
            else if (fSoNumeros(numeros) && numeros.size() == 14)
                documento = numeros.mid(0, 2) + u'.' + numeros.mid(2, 3) + u'.' + numeros.mid(5, 3) + u'/' +
                            numeros.mid(8, 4) + u'-' + numeros.mid(12, 2);
            if (documento.isEmpty()) {
                msg.Warning(QStringLiteral("CNPJ / CPF informado não é válido. Verifque."));
                return;
            }
            sql += QStringLiteral(" and CNPJ = :CNPJ");
            parametros.emplace_back(QStringLiteral("CNPJ"), documento);
            condicaoTipo();
        } else if (vCampo == QLatin1String("Telefone")) {
            // Blanks typed between the groups of digits are dropped with the punctuation.
            const QString numeros = fTiraPontuacao(vConteudo).remove(u' ');
            if (!fSoNumeros(numeros) || numeros.size() != 10) {
                msg.Warning(
                    QStringLiteral("O número do telefone informado não é válido. Lembre-se de informar o DDD."));
                return;
            }
            sql += QStringLiteral(" and TELEFONE = :TELEFONE");
            parametros.emplace_back(QStringLiteral("TELEFONE"),
                                    u'(' + numeros.left(2) + u')' + numeros.mid(2, 4) + u'-' + numeros.mid(6, 4));
            condicaoTipo();
        } else {
            const QString coluna = fColunaPesquisa(fDefineCampo(QStringLiteral("CADASTRO"), vCampo));
            if (vTipo == QLatin1String("Q") || vTipo == QLatin1String("I")) {
                sql += QStringLiteral(" and %1 like :CONTEUDO").arg(coluna);
                parametros.emplace_back(QStringLiteral("CONTEUDO"),
                                        vTipo == QLatin1String("Q") ? u'%' + vConteudo + u'%' : vConteudo + u'%');
                condicaoTipo();
            }
            sql += QStringLiteral(" order by %1").arg(coluna);
        }
        abrirComTexto(cdsPesqCadastro, sql, parametros);
    } catch (const std::exception& e) {
        msg.Warning(QStringLiteral("Erro ao realizar pesquisa:  ") + platform::errorMessage(e));
    }
}

void TdmPesquisa::PesqCadProduto(const QString& vCampo, const QString& vConteudo, const QString& vAtivo,
                                 const QString& vIncremento, const QString& vTipo, const QString& vFabricante) {
    try {
        if (vFabricante != QLatin1String("N")) {
            abrirComTexto(cdsBuscaFabProd,
                          QStringLiteral("select ID, COD_PRO, NOME_PRO, PRECO, MARCA, NUMERO, saldo, custo from "
                                         "fabricantes where numero = :NUMERO"),
                          {{QStringLiteral("NUMERO"), vConteudo}});
            const QString codPro = cdsBuscaFabProd.FieldByName(QStringLiteral("COD_PRO")).AsString();
            abrirComTexto(cdsPesqCadPro,
                          QStringLiteral("select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, "
                                         "PC_CUSTO, PRECO, MARG_CONTR, SALDO, TIPO_PROD, UNIDADE, NCM, ORIGEM, "
                                         "TRIB_ICMS, MARCA, MODELO, ENCOMENDA, APL_DESC, NR_INTEG, INTEGRA_ET, "
                                         "TIPO_ALIQ, COMISSAO, CFOP, INTEGRA_ET, PERC_ICMS, ATIVO, SEQUENCIA from "
                                         "PRODUTO where codigo = :CODIGO"),
                          {{QStringLiteral("CODIGO"), codPro}});
            return;
        }

        QString sql = tSqlPesquisa().SqlPesqProduto() + condicaoAtivo(vAtivo) + QStringLiteral(" and TIPO_PROD = 'PR'");
        Parametros parametros;
        QString coluna;
        if (!vCampo.isEmpty() && !vConteudo.isEmpty()) {
            coluna = fColunaPesquisa(fDefineCampo(QStringLiteral("PRODUTO"), vCampo));
            if (vIncremento == QLatin1String("S")) {
                if (vTipo == QLatin1String("Q") || vTipo == QLatin1String("I")) {
                    sql += QStringLiteral(" and %1 like :CONTEUDO").arg(coluna);
                    parametros.emplace_back(QStringLiteral("CONTEUDO"),
                                            vTipo == QLatin1String("Q") ? u'%' + vConteudo + u'%' : vConteudo + u'%');
                }
            } else {
                sql += QStringLiteral(" and %1 = :CONTEUDO").arg(coluna);
                parametros.emplace_back(QStringLiteral("CONTEUDO"), vConteudo);
            }
        }

        const QString ordem = fLerConfig(QStringLiteral("PRODUTOS"), QStringLiteral("ORDERBY"));
        if (!ordem.isEmpty())
            sql += QStringLiteral(" order by %1").arg(fOrdemPesquisa(ordem));
        else if (!coluna.isEmpty())
            sql += QStringLiteral(" order by %1").arg(coluna);
        else
            sql += QStringLiteral(" order by DESCRICAO");

        abrirComTexto(cdsPesqCadPro, sql, parametros);
        // The money display format of the common library: thousands separators, two decimals.
        for (const char* nome : {"PC_CUSTO", "PRECO", "MARG_CONTR"})
            cdsPesqCadPro.FieldByName(QString::fromLatin1(nome)).DisplayFormat = QStringLiteral(",0.00;-,0.00");
    } catch (const std::exception& e) {
        msg.Information(QStringLiteral("Erro ao realizar pesquisa:  ") + platform::errorMessage(e));
    }
}

void TdmPesquisa::PesqCadastro(int vTabela) {
    cdsLocCadastro.Close();
    cdsLocCadastro.Params.ParamByName(QStringLiteral("ID_TABPRECO")).SetAsInteger(vTabela);
    cdsLocCadastro.Open();
}

bool TdmPesquisa::fCredito(const QString& vCodCli) {
    const int codigo = platform::data::convertToFieldType(vCodCli, TFieldType::ftInteger, 0).toInt();
    cdsPesqSaldoCredito.Close();
    cdsPesqSaldoCredito.Params[0].SetAsInteger(codigo);
    cdsPesqSaldoCredito.Params[1].SetAsInteger(codigo);
    cdsPesqSaldoCredito.Open();
    return cdsPesqSaldoCredito.FieldByName(QStringLiteral("SALDO")).AsCurrency() > platform::Currency();
}

QString TdmPesquisa::fPesquisarCredito(const QString& vCodCli) {
    QString sql = colunasCredito;
    Parametros parametros;
    if (!vCodCli.trimmed().isEmpty()) {
        sql += QStringLiteral(" where a.cod_cli = :COD_CLI");
        parametros.emplace_back(QStringLiteral("COD_CLI"), vCodCli);
    }
    sql += QStringLiteral(" order by a.id");
    abrirComTexto(cdsPesqCredito, sql, parametros);
    return {};
}

QString TdmPesquisa::fPesqFatas() {
    return QStringLiteral("  select a.nr_req , a.hora , a.data_emi , a.data_entre , a.cod_pro , a.cod_fabr , a.unid , "
                          "a.qtde , a.pc_custo , a.status , a.nr_intit , a.nr_integ , a.obs,b.descricao, 'N' as "
                          "ST,b.PRECO  from falta a inner join produto b   on a.cod_pro = b.codigo   ");
}

void TdmPesquisa::SelecionaComprasEtiqueta(const QString& vSelecao, const QString& vTipoQtde, int vQtde) {
    QString sql;
    if (vTipoQtde == QLatin1String("Total"))
        sql = QStringLiteral("select a.status, b.cod_pro, b.pc_venda, b.qtde, c.descricao,c.preco, c.cod_barra from "
                             "compras a, itens_cp b, produto c");
    else
        // The count is written from the integer itself: no outside text enters the statement.
        sql = QStringLiteral("select a.status, b.cod_pro, b.pc_venda,c.preco, ") + QString::number(vQtde) +
              QStringLiteral(" as qtde, c.descricao, c.cod_barra from compras a, itens_cp b, produto c");
    sql += QStringLiteral(" where a.nr_integ = b.nr_integ and b.cod_pro = c.codigo ");
    sql += QStringLiteral(" and a.status <> 'BX'");
    if (vSelecao == QLatin1String("Parcial"))
        sql += QStringLiteral(" and b.pc_venda <> c.preco  and b.pc_venda > 0");
    abrirComTexto(cdsSelecComprasEtiq, sql);
}

bool TBuscaCadastro::FBuscaCadastro(int vCodigo) {
    TClientDataSet& cds = dmPesquisa->cdsPesqCadGeral;
    cds.Close();
    cds.SetCommandText(QStringLiteral("select * from CADASTRO where CODCAD = :CODCAD"));
    cds.Params.ParamByName(QStringLiteral("CODCAD")).SetAsInteger(vCodigo);
    cds.Open();
    if (cds.IsEmpty())
        return false;
    gCodCad = cds.FieldByName(QStringLiteral("CodCad")).AsInteger();
    gCod_PlConta = cds.FieldByName(QStringLiteral("CODPLCONTA")).AsString();
    gCodCcusto = cds.FieldByName(QStringLiteral("CODCENTROCUST")).AsString();
    gNome = cds.FieldByName(QStringLiteral("Nome")).AsString();
    return true;
}

void TBuscaCadastro::FBuscaAplicProd(const QString& vCodPro) {
    TClientDataSet& cds = dmPesquisa->cdsPesqApli;
    cds.Close();
    cds.Params.ParamByName(QStringLiteral("COD_PRO")).SetAsString(vCodPro);
    cds.Open();
}

QString fDefineCampo(const QString& vTabela, const QString& vNomeCampo) {
    QString resultado;
    try {
        TCriaCds cria;
        cria.CriarCds();
        TClientDataSet& cds = ChainAux->cds;
        cds.Close();
        cds.SetCommandText(
            QStringLiteral("select TABELA, CAMPO from PESQUISAS where TABELA = :TABELA and NOMECAMPO = :NOMECAMPO"));
        cds.Params.ParamByName(QStringLiteral("TABELA")).SetAsString(vTabela);
        cds.Params.ParamByName(QStringLiteral("NOMECAMPO")).SetAsString(vNomeCampo);
        cds.Open();
        resultado = cds.FieldByName(QStringLiteral("TABELA")).AsString().trimmed() + u'.' +
                    cds.FieldByName(QStringLiteral("CAMPO")).AsString().trimmed();
        cds.Close();
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fDefineCampo]: ") + platform::errorMessage(e));
    }
    return resultado;
}
