/*
 * Builds database query texts and runs them on a client dataset, carrying outside values beside
 * the text in a name/value list where names match without regard to case. Most builders that take
 * outside values clear the shared gParametros, write named placeholders into the shared gSql and
 * record each value under the placeholder's name. Fixed texts only return a literal and leave the
 * list as it is. AbreCds and ExecutaCds set the text on the dataset, copy the recorded values into
 * its parameters and clear the list whatever happens, so a builder call has to come right before
 * the run that uses its text. AbreCds also leaves a record-count message in gMsg.
 */
#include "registry/uSql.h"

#include "platform/core/Errors.h"

#include <exception>

using platform::data::TClientDataSet;
using platform::data::TParam;
using platform::data::TParams;

namespace {

// A date written into a text as a quoted literal 'dd.mm.yyyy'. Only date values get here, never outside text.
QString literalData(const QDate& vData) {
    // MM gives the month and dd the day as two digits each, so a year of four digits yields a
    // literal of twelve characters including both quotes.
    return u'\'' + vData.toString(QStringLiteral("dd.MM.yyyy")) + u'\'';
}

// Letters a to z turned into capitals; every other character stays as it is.
QString maiusculasAZ(const QString& vTexto) {
    QString r = vTexto;
    // Works on a copy and steps through its characters by reference, moving each one by the
    // distance from 'a' to 'A'; "ação" becomes "AçãO", because accented letters fall outside the
    // range.
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return r;
}

} // namespace

// ---- recorded parameters ------------------------------------------------------------

void TParametrosSql::Add(const QString& vNome, const QVariant& vValor) {
    // The search ignores case, so a name is stored once: Add("id", 1) then Add("ID", 2) leaves one
    // entry, still spelled "id", holding 2.
    for (TParametro& p : m_itens)
        if (p.Nome.compare(vNome, Qt::CaseInsensitive) == 0) {
            p.Valor = vValor;
            return;
        }
    // New names go to the end, so entries keep the order of their first Add.
    m_itens.push_back({vNome, vValor});
}

// Same case-insensitive match as Add; a linear scan over every recorded entry.
bool TParametrosSql::Contains(const QString& vNome) const {
    for (const TParametro& p : m_itens)
        if (p.Nome.compare(vNome, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An absent name yields a default, invalid QVariant, so only Contains can tell it apart from a
// name stored with an invalid value.
QVariant TParametrosSql::Value(const QString& vNome) const {
    for (const TParametro& p : m_itens)
        if (p.Nome.compare(vNome, Qt::CaseInsensitive) == 0)
            return p.Valor;
    return {};
}

void TParametrosSql::AssignTo(TParams& vParams) const {
    // Every recorded name is looked up before any value is set, so a name missing from the text
    // stops the call before the dataset's parameters change at all.
    for (const TParametro& p : m_itens)
        vParams.ParamByName(p.Nome); // raises for a name the text does not hold
    // Each dataset parameter takes the value recorded under its name, matched without regard to
    // case; parameters with no recorded value are not touched by this loop.
    for (TParam& param : vParams)
        for (const TParametro& p : m_itens)
            if (param.Name.compare(p.Nome, Qt::CaseInsensitive) == 0)
                param.SetValue(p.Valor);
}

// ---- loading and running texts ------------------------------------------------------

void tSqlPesquisa::pAplicaParametros(TParams& vParams) {
    // The guard's destructor empties the list on every way out, including when AssignTo raises, so
    // recorded values serve one command only and never carry over to the next.
    struct Esvazia {
        TParametrosSql& lista;
        ~Esvazia() { lista.Clear(); }
    } esvazia{gParametros};
    // Runs with the dataset's parameters already built from the new text; a recorded name the text
    // lacks raises here, after which the guard still clears the list.
    gParametros.AssignTo(vParams);
}

void tSqlPesquisa::AbreCds(TClientDataSet& vCds, const QString& vSQl) {
    // Closed first so that the text and parameters are replaced on an inactive dataset.
    vCds.Close();
    vCds.SetCommandText(vSQl);
    // Comes after the text is set, so the parameter collection matches the placeholders of this
    // text and not the previous one.
    pAplicaParametros(vCds.Params);
    vCds.Open();
    // The count picks the message: 0 gives the "none found" text, 1 the singular, and 5 gives "5
    // Registros encontrados.". If Open raises, gMsg keeps its old text.
    const int n = vCds.RecordCount();
    if (n == 0)
        gMsg = QStringLiteral("Nenhum registro encontrado.");
    else if (n == 1)
        gMsg = QStringLiteral("1 Registro encontrado.");
    else
        gMsg = QString::number(n) + QStringLiteral(" Registros encontrados.");
}

void tSqlPesquisa::ExecutaCds(TClientDataSet& vCds, const QString& vSQl) {
    // The catch also covers Close or SetCommandText failing before the guard in pAplicaParametros
    // exists; in that case the list would still hold values, so it is cleared there as well.
    try {
        vCds.Close();
        vCds.SetCommandText(vSQl);
        pAplicaParametros(vCds.Params);
        vCds.Execute();
    } catch (const std::exception&) {
        // A command that fails is dropped without a word; the caller goes on.
        gParametros.Clear();
    }
}

void tSqlPesquisa::gBarraProgresso(const TFormAguardeClass& vClasse, TFormAguarde* vForm) {
    Q_UNUSED(vForm);
    // The form comes from calling the class object, and the form passed in as vForm is not used; a
    // null result ends the call before anything is shown.
    TFormAguarde* form = vClasse();
    if (!form)
        return;
    // The form is shown before its label and gauge are added to it.
    form->Show();
    form->AdicionaLabel(QStringLiteral("Aguarde..."), 8);
    form->AdicionaGauge(30, 403, 33);
}

// ---- fixed texts ----------------------------------------------------------------------

QString tSqlPesquisa::SqlAtualizaLoteProduto() {
    // A fixed text: it touches neither gSql nor gParametros. The constant 'N' column gives every
    // row a seleciona value that starts out the same.
    return QStringLiteral(" select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, PC_CUSTO, "
                          "PRECO, MARG_CONTR,  SALDO, TIPO_PROD, UNIDADE, NCM, ORIGEM, TRIB_ICMS, MARCA, MODELO, "
                          "ENCOMENDA, APL_DESC, NR_INTEG, INTEGRA_ET,  TIPO_ALIQ, COMISSAO,CFOP,MOD_COFINS,MOD_PIS,"
                          "PERC_ICMS,ativo,sequencia, 'N' as seleciona,CEST,CFOPSAT,TRIB_ICMS_SAT from PRODUTO");
}

QString tSqlPesquisa::SqlBoleto() {
    // Every row comes back with seleciona set to 'S'.
    return QStringLiteral(" Select status,nr_integ,doc,nr_ordem,data_ven,valor,cod_cli,nome_cli,  codccusto,cod_banco,"
                          "data_emi,nr_boleto,situacao,juros,obs,desconto,'S' as seleciona from RECEBER  ");
}

QString tSqlPesquisa::SqlCadRota() {
    return QStringLiteral(" select ID,DESCRICAO,ID_VEICULO,DESC_LINHA,EMBALADO from CAD_ROTA");
}

QString tSqlPesquisa::SqlCadVeiculo() {
    return QStringLiteral(" select ID,COD_CLI,NOME_CLI,PLACA,ANO_FABR,ANO_MOD,MODELO, COR,MOTORISTA,MARCA,OBS,CHASSIS,"
                          "CATEGORIA,KM,NOME_SEGURO, NOM_CORRETORA,FONE_CORRETORA,NR_APOLICE,DT_VIGEN From Veiculos");
}

QString tSqlPesquisa::SqlCentroDeCusto() {
    return QStringLiteral(" select ID,CODCCUSTO,NOMCCUSTO,ENDERECO,NUMERO,BAIRRO,CIDADE,UF,CEP,TELEFONE,FAX,EMAIL,"
                          "GERENTE from CENTROCUSTO");
}

QString tSqlPesquisa::SqlFichaProducao() {
    return QStringLiteral(" select ID,CODIGO,ESTOQUE_MIM,COD_BARRA,COD_REDUZ,COD_GRUPO,DESCRICAO, PC_CUSTO,PRECO,"
                          "MARG_CONTR,SALDO,TIPO_PROD,UNIDADE,NCM,ORIGEM,TRIB_ICMS,+ MARCA,MODELO,ENCOMENDA,APL_DESC,"
                          "NR_INTEG,INTEGRA_ET,TIPO_ALIQ,COMISSAO, CFOP,PERC_ICMS,ATIVO,sequencia from PRODUTO ");
}

QString tSqlPesquisa::SqlGerarMDF() {
    // The constant importa column starts as 'N' on every row.
    return QStringLiteral(" select status,nr_nota,data_emi,CODCAD,VLR_TOT_NF,'N' as importa,cidade,cod_ibge,ARQUIVONF, "
                          "nome from Notas  ");
}

QString tSqlPesquisa::SqlGrupoProduto() {
    return QStringLiteral("select ID, CODIGO, NOME, PERC_COMI,tipo from GRUPOPROD");
}

QString tSqlPesquisa::SqlGrupoServico() {
    return QStringLiteral("select ID, CODIGO, NOME, PERC_COMI from GRUPOSERV");
}

QString tSqlPesquisa::SqlListaServicos() {
    return QStringLiteral("select ID, CODIGO, DESCRICAO from LISTASERV");
}

QString tSqlPesquisa::SqlPagar() {
    // The text ends with an open "where ", so a caller must append a condition before it can run.
    return QStringLiteral(" select DOC, NR_INTEG, DATA_VEN, COD_CLI, NOM_CLI, SIGLA_SIS, COD_BANCO, VALOR, DATA_EMI, "
                          "DATA_REC, VALOR_REC, STATUS, OBS, NR_CHEQUE, NR_ORDEM, BCO_BAIXA, OBS_REC, JUROS, DESCONTOS,"
                          " VALOR_AB, COD_PLCONTA,  NR_INTVD, CODCCUSTO, CODEMPRESA,COD_PGTO, TP_DOC, CHECK_BOLETO "
                          "from PAGAR where ");
}

// The columns follow the table itself, since the list is "*".
QString tSqlPesquisa::SqlParametros() {
    return QStringLiteral("select *  from PARAMETROS");
}

QString tSqlPesquisa::SqlPedididoCompra() {
    // The join is written as a comma join with its condition in the where clause, so further
    // filters start with "and".
    return QStringLiteral(" select a.NR_INTEG,a.NR_PEDIDO,a.COD_CLI,a.DATA_EMI,a.VLR_TOT_NF, a.VLR_DESCONTO,"
                          "a.VLR_TOT_PR,b.nome,b.fantasia, a.status,a.dt_baixa,STATUS_RC from PEDIDOSCOMPRA a, "
                          "cadastro b where a.cod_cli = b.codcad");
}

QString tSqlPesquisa::SqlPedidoLote() {
    return QStringLiteral(" select a.NR_INTEG, a.STATUS, a.NR_PEDIDO, a.NR_NOTA, a.COD_CLI, a.NOM_CLI, a.CNPJ_CLI, "
                          "a.ENDE_CLI, a.BAIRRO_CLI, a.NUMERO_CLI, a.CID_CLI, a.CEP_CLI, a.UF_CLI, a.IE_CLI, "
                          "a.FONE_CLI, a.CEL_CLI, a.FAX_CLI, a.COD_VEND, a.NOME_VEND, a.DATA_EMI, a.DT_ENTREG, "
                          "a.VLR_TOT_PR, a.VLR_TOT_NF, a.VLR_TOT_SE, a.VLR_CUSTO, a.VR_CUSTOAD, a.VLR_TOTAL, "
                          "a.PERC_DESC, a.VLR_DESC, a.PERC_COMI, a.VLR_COMI, a.DOC, a.DATA_BX, a.VLR_REC, a.VLR_TROCO, "
                          "a.COD_PGTO, a.DT_NOTA, a.CODCCUSTO, a.STATUS_RC,a.ENTREGA,b.fantasia,a.Formulario,a.CFOP,"
                          "a.tipo_nf,a.ENCERRADO,b.SEQU_ROTA, a.ST_VASILHAME  from PEDIDO a , CADASTRO b where "
                          "a.cod_cli=b.codcad");
}

QString tSqlPesquisa::SqlPedidoVD() {
    // The left join keeps orders that have no matching customer, with b.fantasia and b.SEQU_ROTA
    // null. The where clause drops rows whose nr_integ is empty.
    return QStringLiteral(" select a.NR_INTEG, a.STATUS, a.NR_PEDIDO, a.NR_NOTA, a.COD_CLI, a.NOM_CLI, a.CNPJ_CLI, "
                          "a.ENDE_CLI, a.BAIRRO_CLI, a.NUMERO_CLI, a.CID_CLI, a.CEP_CLI, a.UF_CLI, a.IE_CLI, "
                          "a.FONE_CLI, a.CEL_CLI, a.FAX_CLI, a.COD_VEND, a.NOME_VEND, a.DATA_EMI, a.DT_ENTREG, "
                          "a.VLR_TOT_PR, a.VLR_TOT_NF, a.VLR_TOT_SE, a.VLR_CUSTO, a.VR_CUSTOAD, a.VLR_TOTAL, "
                          "a.PERC_DESC, a.VLR_DESC, a.PERC_COMI, a.VLR_COMI, a.DOC, a.DATA_BX, a.VLR_REC, a.VLR_TROCO, "
                          "a.COD_PGTO, a.DT_NOTA, a.CODCCUSTO, a.STATUS_RC,a.ENTREGA,b.fantasia,a.Formulario,a.CFOP,"
                          "a.tipo_nf,a.ENCERRADO,b.SEQU_ROTA, a.COD_TRANS from PEDIDO a left join CADASTRO b on "
                          "a.cod_cli=b.codcad where a.nr_integ <>''");
}

QString tSqlPesquisa::SqlPesqBairro() {
    return QStringLiteral("select IDBAIRRO, BAIRRO, CIDADE, CEP, UF, VALOR_A, TAXA_A from BAIRROS");
}

QString tSqlPesquisa::SqlPesqCadastro() {
    return QStringLiteral("select CODCAD, NOME, FANTASIA, ENDERECO, NUMERO, ENDCOMPL, BAIRRO, CIDADE, COD_IBGE, UF, "
                          "CEP, TELEFONE, CELULAR, FAX, EMAIL, WEBSITE, CNPJ, IE, IM,DATA,TIPO, TP_JUR, ATIVIDADE, "
                          "LIMITE_CRED, CLASFIC,  SUFRAMA, NR_INTEG, PERC_DESC, PERC_COMI, COD_TRANS, NOME_TRANS, "
                          "NR_PARCELAS, COND_PGTO,ATIVO,SEQU_ROTA,DIA_SEMA_AC,TIPO_FECHAM,CFOP,simples,rota,INDFINAL "
                          "from CADASTRO");
}

QString tSqlPesquisa::SqlPesqCidades() {
    return QStringLiteral("select ID, COD_IBGE, CIDADE, UF from CIDADES");
}

QString tSqlPesquisa::SqlPesqCompras() {
    // Ends with an open "where ", so the caller appends the condition; the left join keeps
    // purchases without a matching customer.
    return QStringLiteral(" select a.ID, a.STATUS, a.BASE_IPI, a.PERC_IPI, a.NR_NOTA, a.ENTRADA, a.CFOP, a.COD_CLI, "
                          "a.NOME, a.CNPJ, a.DATA_EMI, a.DT_ENTREGA,a.BASE_ICMS, a.VLR_ICMS, a.VLR_TOT_PR, a.VLR_FRETE,"
                          " a.VLR_SEGURO, a.VLR_IPI, a.VLR_TOT_NF, a.VLR_TOT_SE, a.PERC_DESCONTO,a.VLR_DESCONTO, "
                          "a.NR_PEDIDO, a.NR_INTEG, a.COND_PGTO, a.OBS, a.VLR_LIQ, a.VLR_COFINS, a.VLR_PIS, "
                          "a.COD_PLCONTA, a.CODCCUSTO,a.INTEGRADO,b.fantasia,a.ARQUIVONF from COMPRAS a left join "
                          "cadastro b on a.cod_cli = b.codcad where  ");
}

QString tSqlPesquisa::SqlPesqContasReceber() {
    // Like SqlPagar, this ends in "where " and needs a condition appended by the caller.
    return QStringLiteral("select a.DOC, a.NR_INTEG, a.DATA_VEN, a.COD_CLI, a.NOME_CLI, a.SIGLA_SIS, a.COD_BANCO, "
                          "a.VALOR, a.DATA_EMI, a.DATA_REC, a.VALOR_REC, a.STATUS, a.OBS, a.NR_CHEQUE, a.NR_ORDEM, "
                          "a.JUROS, a.DESCONTO, a.DESPESAS, a.VALOR_AB, a.PERC_COMI, a.COMISSAO, a.COD_VEND, "
                          "a.NOM_VEND, a.PERCDESCONTO, a.COD_PLCONTA, a.NR_INTVD, a.VALOR_VD, a.COD_CAIXA, a.COD_PGTO, "
                          "a.CODCCUSTO, a.NR_BOLETO, a.SITUACAO, a.CODEMPRESA, a.TP_DOC,b.fantasia,b.TIPO_FECHAM from "
                          "RECEBER a left join cadastro b on a.cod_cli = b.codcad where ");
}

QString tSqlPesquisa::SqlPesqContatos() {
    return QStringLiteral("select CODCONTATO, NOME, NOMECAD, CODCAD, FONE, CEL, EMAIL, DATA, DATANASC, CARGO, SETOR "
                          "from CONTATO");
}

QString tSqlPesquisa::SqlPesqEmbalagens() {
    return QStringLiteral(" select codigo,descricao from EMBALAGENS order by codigo");
}

QString tSqlPesquisa::SqlPesqEntrega() {
    // Only orders marked ENTREGA = 'S' are listed.
    return QStringLiteral("select NR_INTEG, STATUS, NR_PEDIDO, NR_NOTA, COD_CLI, NOM_CLI, CNPJ_CLI, ENDE_CLI, "
                          "BAIRRO_CLI, NUMERO_CLI, CID_CLI, CEP_CLI, UF_CLI, IE_CLI, FONE_CLI, CEL_CLI, FAX_CLI, "
                          "COD_VEND, NOME_VEND, DATA_EMI, DT_ENTREG, VLR_TOT_PR, VLR_TOT_NF, VLR_TOT_SE, VLR_CUSTO, "
                          "VR_CUSTOAD, VLR_TOTAL, PERC_DESC, VLR_DESC, PERC_COMI, VLR_COMI, DOC, DATA_BX, VLR_REC, "
                          "VLR_TROCO, COD_PGTO, DT_NOTA, CODCCUSTO, STATUS_RC,ENTREGA,ST_POSVENDA,NOTSPOS,COD_TRANS,"
                          "forma_pgto,tipo_nf, status_vd,desc_financeiro from PEDIDO where ENTREGA = 'S'");
}

QString tSqlPesquisa::SqlPesqMatPrima() {
    // Rows whose TIPO_PROD is 'PR' are left out.
    return QStringLiteral(" select ID, CODIGO, DESCRICAO,  COD_GRUPO, UNIDADE, SALDO,  ULT_PCCUSTO, LOCALIZACAO, "
                          "PC_CUSTO, IPI, TIPO_PROD, OBS  from PRODUTO  where TIPO_PROD <> 'PR'");
}

QString tSqlPesquisa::SqlPesqProduto() {
    return QStringLiteral(" select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, PC_CUSTO, "
                          "PRECO, MARG_CONTR,  SALDO, TIPO_PROD, UNIDADE, NCM, ORIGEM, TRIB_ICMS, MARCA, MODELO, "
                          "ENCOMENDA, APL_DESC, NR_INTEG, INTEGRA_ET,  TIPO_ALIQ, COMISSAO,CFOP, INTEGRA_ET,PERC_ICMS,"
                          "ATIVO,sequencia,PRECO_PROMO,PERC_DESC from PRODUTO");
}

QString tSqlPesquisa::SqlPrecoProdCli() {
    // Client prices whose COD_PROD has no PRODUTO row are dropped by the comma join.
    return QStringLiteral("select a.ID, a.COD_CLIENTE, a.ID_PROD, a.COD_PROD, b.DESCRICAO as NOME_PROD, b.PRECO as "
                          "PRECO_PROD, a.PRECO_CLI, a.COD_FAB,a.EMBALADO,a.ativo  from PRODCLIENTE a, PRODUTO b where "
                          "a.COD_PROD = b.CODIGO");
}

QString tSqlPesquisa::SqlTabelaPreco() {
    // Only rows with id_tabpreco above zero are returned.
    return QStringLiteral(" select ID_TABPRECO,NOME_TAB from PRECOPROD where id_tabpreco > 0 ");
}

QString tSqlPesquisa::SqlCaixa() {
    // Unlike most fixed texts, this one is also stored in the shared gSql, overwriting the text of
    // any earlier builder, and the same text is returned.
    gSql = QStringLiteral(" select DATA,ENTRADA, SAIDA,MOTIVO,NR_INTEG,COD_PLCONTA,SALDO,");
    gSql += QStringLiteral(" COD_CAIXA,COD_OPER,COD_PGTO,HORA,STATUS,CODCCUSTO,CODEMPRESA from CAIXA");
    return gSql;
}

QString tSqlPesquisa::SqlLanItensPD() {
    // Built up in gSql across several appends, like SqlCaixa, so a call replaces whatever gSql
    // held before.
    gSql = QStringLiteral(" select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ,COD_GRUPO, DESCRICAO, PC_CUSTO, PRECO,"
                          " REDU7,");
    gSql += QStringLiteral("REDU12, REDU18,SALDO, TIPO_PROD, UNIDADE,NCM, ORIGEM, TRIB_ICMS, MARCA,");
    gSql += QStringLiteral("MODELO, ENCOMENDA, APL_DESC, NR_INTEG,INTEGRA_ET, TIPO_ALIQ,");
    gSql += QStringLiteral("COMISSAO,PESO_BRUTO, PESO_LIQ, IPI,MOD_PIS, MOD_COFINS, ALIQ_CRED, CFOP from PRODUTO");
    return gSql;
}

// The select list shared by the order import and the delivery list.
static QString selectPedidoImportacao() {
    // Holds only the select list with no from clause; each caller adds its own tables and join.
    return QStringLiteral(" select a.NR_INTEG,a.STATUS,a.NR_PEDIDO,a.NR_NOTA,a.COD_CLI,a.NOM_CLI,a.CNPJ_CLI, "
                          "a.ENDE_CLI,a.BAIRRO_CLI,a.NUMERO_CLI,a.CID_CLI,a.CEP_CLI,a.UF_CLI,a.IE_CLI,a.FONE_CLI, "
                          "a.CEL_CLI,a.FAX_CLI,a.COD_VEND,a.NOME_VEND,a.DATA_EMI,a.DT_ENTREG,a.VLR_TOT_PR,a.VLR_TOT_NF,"
                          " a.VLR_TOT_SE,a.VLR_CUSTO,a.VR_CUSTOAD,a.VLR_TOTAL,a.PERC_DESC,a.VLR_DESC,a.PERC_COMI,"
                          "a.VLR_COMI, a.DOC,a.DATA_BX,a.VLR_REC,a.VLR_TROCO,a.COD_PGTO,a.DT_NOTA,a.CODCCUSTO,"
                          "a.STATUS_RC,a.ENTREGA,b.fantasia,'N' as IMPORTA,a.cfop,a.tipo_nf,b.SEQU_ROTA");
}

QString tSqlPesquisa::SqlImportaPdNota() {
    // Uses an explicit join with no where clause, so a caller's further conditions must start with
    // "where".
    return selectPedidoImportacao() + QStringLiteral(" from PEDIDO a join cadastro b on a.cod_cli = b.codcad");
}

QString tSqlPesquisa::SqlImpressaoRomaneio() {
    // The comma join already opens a where clause, so a caller's further conditions start with
    // "and".
    return selectPedidoImportacao() + QStringLiteral(" from PEDIDO a,cadastro b where a.cod_cli = b.codcad");
}

// ---- the company record -------------------------------------------------------------

QString tSqlPesquisa::CarregaSqlEmpresa(int vCodEmp) {
    // Built in a local string, so the shared gSql and gParametros stay as they were.
    QString sql = QStringLiteral(" select CODEMPRESA,RAZAOSOCIAL,NOMEFANTASIA,ENDERECO,NUMERO,ENDCOMPL,BAIRRO,");
    sql += QStringLiteral(" CIDADE,UF,CEP,FONE,FAX,WEBSITE,CNPJ,IE,IM,REGTRIB,PIS,COFINS,PERC_ISS,ALIQ_CRED,");
    sql += QStringLiteral(" JUROS,R_IRRF,R_PIS,R_COFINS,R_CSLL,R_ISS,R_INSS,R_OUTROS,P_PIS,P_COFINS,");
    sql += QStringLiteral(" P_CSLL,P_ISS,P_IRPJ,NUMCERTIF,SENHACERTIF,FOREMINORMAL,FOREMICONTIG,FOREMIDPEC,");
    sql += QStringLiteral(" FOREMIFSDA,FOREMISCAN,CAMINHOARQ,UFDEST,HOMOLOGA,PRODUCAO,TIPEMINORM,");
    sql += QStringLiteral(" TIPEMICOMPLM,TIPOEMIAJUST,VISUALMENSAG,CNAEEMP,CODCIDADE,ARQUJPGLOGOMARCA,EMAIL,");
    sql += QStringLiteral(" IMPRIDESCPROP,IMPRITOTLIQU,MOSTRSTAT,MOSTRPREVIEW,FORMULCONTINUO,TIPOPAGINA,");
    sql += QStringLiteral(" NUMVIAS,PRODPORPAGIN,MARGINF,MARGESQ,ESPESSBORDA,FONTE,MARGSUPERIOR,MARGDIREITA,");
    sql += QStringLiteral(" TAMFONTE,IMPRDETALHAESPEC,EXIBIRRESCANHOT,EXPANDIRLOGO,CAMINHSALVARQ,OBSNOTA,");
    sql += QStringLiteral(" HOST,SENHA,PORTA,TIMEOUT ");
    sql += QStringLiteral(" from empresa where CODEMPRESA=");
    // The code is written into the text between quotes: vCodEmp 7 gives "CODEMPRESA='7'".
    // QString::number can only produce digits and a sign.
    sql += u'\'' + QString::number(vCodEmp) + u'\'';
    return sql;
}

// ---- builders that take values from outside -----------------------------------------

QString tSqlPesquisa::fBuscaProdutoTabela(const QString& vTabela) {
    // Cleared first so that the list holds only this text's single placeholder when the next run
    // applies it.
    gParametros.Clear();
    gParametros.Add(QStringLiteral("ID_TABPRECO"), vTabela);
    // Products come back only if they have a PRECOPROD row for the given table and are ativo =
    // 'S'; the where test on b.ID_TABPRECO drops rows where the left join found no price.
    return QStringLiteral(
        " select a.ID, a.CODIGO, a.ESTOQUE_MIM, a.COD_BARRA, a.COD_REDUZ, a.descr_reduz, a.ult_pccusto, "
        "a.localizacao, a.obs, a.COD_GRUPO, a.DESCRICAO, a.PC_CUSTO, b.PRECO, a.SALDO, a.redu7, a.redu12, a.redu18, "
        "a.TIPO_PROD, a.UNIDADE, a.NCM, a.ORIGEM, a.TRIB_ICMS, a.MARCA, a.MODELO, a.ENCOMENDA, a.APL_DESC, "
        "a.NR_INTEG, a.INTEGRA_ET, a.TIPO_ALIQ, a.COMISSAO, a.PESO_BRUTO, a.perc_icms, a.nr_serie, a.marg_contr, "
        "a.status, a.validade, a.preco_promo, a.validade_promo, a.retorno, a.PESO_LIQ, a.IPI, a.MOD_PIS, "
        "a.MOD_COFINS, a.ALIQ_CRED, a.CFOP, a.saldo_pd, a.saldo_pc, a.perc_subs, a.saldo_inv, a.reserva, a.ativo, "
        "a.codanp, a.cest, a.perc_desc, a.obs, a.PRECO_ATACADO from PRODUTO a left join PRECOPROD b on a.codigo = "
        "b.cod_PRO "
        "where b.ID_TABPRECO = :ID_TABPRECO and a.ativo = 'S'");
}

QString tSqlPesquisa::SqlPesqEstoque(const QString& vCodPro, const QString& vDataIni, const QString& vDataFim) {
    // Clears the list, then records three values for the three placeholders; the order of Add
    // calls does not matter, since values are matched by name when the text runs.
    gParametros.Clear();
    gSql = QStringLiteral(" select a.TIPO_LAN, a.SIGLA_SIS, a.COD_PRO, a.DESC_PROD, a.COD_CLI, b.NOME, a.ITEM, "
                          "a.DATA_EMI, a.E_S, QTDE, a.DOCUMENTO, a.NR_INTEG, a.OBS, a.STATUS, a.UNIDADE, a.COD_FAB, "
                          "a.QTDE_E, a.QTDE_S, a.PC_UNIT, a.PC_TOTAL, a.PC_VENDA, a.dt_producao");
    gSql += QStringLiteral(" from ESTOQUE A left join CADASTRO B on A.COD_CLI = B.CODCAD");
    gSql += QStringLiteral(" where A.COD_PRO = :COD_PRO");
    gSql += QStringLiteral(" and DATA_EMI between :DATA_INI and :DATA_FIM");
    gParametros.Add(QStringLiteral("COD_PRO"), vCodPro);
    gParametros.Add(QStringLiteral("DATA_INI"), vDataIni);
    gParametros.Add(QStringLiteral("DATA_FIM"), vDataFim);
    return gSql;
}

QString tSqlPesquisa::SqlPesqMarcas(const QString& vCod, const QString& vMarca) {
    gParametros.Clear();
    // The always-present "id > 0" test lets each optional filter start with "and", whichever of
    // them are used.
    gSql = QStringLiteral(" select id, descricao from marcas where id > 0");
    if (!vCod.isEmpty()) {
        gSql += QStringLiteral(" and id = :ID");
        // Empty arguments add neither a condition nor a parameter: vCod "3" with vMarca empty
        // gives "where id > 0 and id = :ID" and one recorded value.
        gParametros.Add(QStringLiteral("ID"), vCod);
    }
    if (!vMarca.isEmpty()) {
        gSql += QStringLiteral(" and descricao like :DESCRICAO");
        // The brand is wrapped in % on both sides, so "abc" matches any description containing it.
        gParametros.Add(QStringLiteral("DESCRICAO"), u'%' + vMarca + u'%');
    }
    return gSql;
}

QString tSqlPesquisa::SqlPesqSegmento(const QString& vCodSegmento, const QString& vNome) {
    Q_UNUSED(vNome);
    gParametros.Clear();
    // "id is not null" plays the same role as "id > 0" in SqlPesqMarcas, giving later conditions
    // an "and" to follow.
    gSql = QStringLiteral(" select DESCRICAO, COD_SEGMENTO, ID from SEGMENTO_CAD where id is not null");
    if (!vCodSegmento.isEmpty()) {
        gSql += QStringLiteral(" and COD_SEGMENTO = :COD_SEGMENTO");
        gParametros.Add(QStringLiteral("COD_SEGMENTO"), vCodSegmento);
    }
    return gSql;
}

QString tSqlPesquisa::SQlPesqPedidoOS(const QString& vNome, const QString& vNumPed, const QString& vCodCLi,
                                      const QDate& vDataIni, const QDate& vDataFim) {
    gParametros.Clear();
    // The inner join leaves out service orders whose customer code has no CADASTRO row.
    gSql = QStringLiteral(" select a.status, a.nr_pedido, a.nr_integ, a.data_emi, a.cod_cli, b.nome, a.vlr_tot_nf "
                          "from ORDEMSERVICO a inner join CADASTRO b on a.cod_cli = b.codcad");
    // Both dates go into the text as literals; only the name, order number and customer code
    // travel in the parameter list.
    gSql += QStringLiteral(" where a.data_emi between ") + literalData(vDataIni) + QStringLiteral(" and ") +
            literalData(vDataFim);
    if (!vNome.isEmpty()) {
        gSql += QStringLiteral(" and b.nome like :NOME");
        gParametros.Add(QStringLiteral("NOME"), u'%' + vNome + u'%');
    }
    if (!vNumPed.isEmpty()) {
        gSql += QStringLiteral(" and a.nr_pedido = :NR_PEDIDO");
        gParametros.Add(QStringLiteral("NR_PEDIDO"), vNumPed);
    }
    if (!vCodCLi.isEmpty()) {
        gSql += QStringLiteral(" and a.cod_cli = :COD_CLI");
        gParametros.Add(QStringLiteral("COD_CLI"), vCodCLi);
    }
    return gSql;
}

QString tSqlPesquisa::SQLPesqPedidoParam(const QString& vParam, const QDate& vDataIni, const QDate& vDataFim) {
    gParametros.Clear();
    gSql = QStringLiteral(" select a.nr_integ, a.cod_cli, a.nom_cli, a.nr_pedido, a.status, a.data_emi, "
                          "a.vlr_tot_nf, a.tipo_nf from pedido a left join cadastro b on a.cod_cli = b.codcad");
    // The date test is wrapped in parentheses so that the search group added below is joined to it
    // with "and" as one unit.
    gSql += QStringLiteral(" where (a.data_emi between ") + literalData(vDataIni) + QStringLiteral(" and ") +
            literalData(vDataFim) + u')';
    if (!vParam.isEmpty()) {
        // The word is uppercased only for a to z before it is used in the patterns below.
        const QString palavra = maiusculasAZ(vParam);
        // The one search word goes to three columns of different widths, so each pattern is typed as a text of
        // its own instead of taking its column's width; the customer code is a number, written as text in the
        // database's character set so that a word with accents is compared instead of refused.
        gSql += QStringLiteral(" and (a.nr_pedido like cast(:NR_PEDIDO as varchar(100))"
                               " or a.nom_cli like cast(:NOM_CLI as varchar(100))"
                               " or cast(a.cod_cli as varchar(11)) like cast(:COD_CLI as varchar(100)))");
        // Order number and name match anywhere: "silva" becomes "%SILVA%" for both.
        gParametros.Add(QStringLiteral("NR_PEDIDO"), u'%' + palavra + u'%');
        gParametros.Add(QStringLiteral("NOM_CLI"), u'%' + palavra + u'%');
        // The customer code matches only at its start: "12" becomes "12%", which matches codes 12,
        // 120 or 1234 but not 312.
        gParametros.Add(QStringLiteral("COD_CLI"), palavra + u'%');
    }
    return gSql;
}

QString tSqlPesquisa::SqlRelBoleto(const QString& vPerIni, const QString& vPerFim) {
    gParametros.Clear();
    // liquido is computed per row as valor minus desconto.
    gSql = QStringLiteral(" select a.doc, a.nr_ordem, a.data_ven, a.valor, a.cod_cli, a.nome_cli, b.endereco, b.cep, "
                          "b.uf, b.bairro, b.cidade, b.ie, a.data_emi, a.valor_vd, a.desconto, "
                          "(a.valor - a.desconto) as liquido, b.cnpj, a.percdesconto, a.desconto, a.valor_ab");
    gSql += QStringLiteral(" from Receber a, cadastro b where a.cod_cli = b.codcad");
    // Both ends of the range are included, since the comparisons use >= and <=.
    gSql += QStringLiteral(" and a.doc >= :DOC_INI and a.doc <= :DOC_FIM");
    gSql += QStringLiteral(" order by a.doc, a.data_ven");
    gParametros.Add(QStringLiteral("DOC_INI"), vPerIni);
    gParametros.Add(QStringLiteral("DOC_FIM"), vPerFim);
    return gSql;
}

QString tSqlPesquisa::SqlRelPedido(const QString& vNrInteg) {
    gParametros.Clear();
    gSql = QStringLiteral(" select a.nr_integ, a.nr_pedido, a.data_emi, a.cod_cli, a.nom_cli, a.VLR_FRETE, "
                          "a.cod_vend, a.nome_vend, a.fone_cli, a.cel_cli, a.obs, a.vlr_tot_nf, a.vlr_tot_pr, "
                          "a.vlr_desc, a.vlr_acress, a.vlr_total, a.DT_ENTREG,");
    gSql += QStringLiteral(" a.ENDE_CLI, a.BAIRRO_CLI, a.NUMERO_CLI, a.CID_CLI, a.CEP_CLI, a.UF_CLI, a.IE_CLI, "
                           "a.FAX_CLI, a.CNPJ_CLI, a.PRAZO_ENT, a.END_ENT, a.BAIRRO_ENT, a.NUMERO_ENT, a.CID_ENT, "
                           "a.CEP_ENT, a.UF_ENT, a.FORMA_PGTO, a.CODBANCO, a.PRAZO_PGTO,");
    gSql += QStringLiteral(" a.ende_cli as enderecoCompl, a.QTDE_VOL, a.vlr_comi, b.ENDCOMPL, b.email, b.nome_con, "
                           "a.doc, c.NOMEBANCO, c.COD_AGEN, c.CONTA");
    // Both joins are left joins, so the order is returned even when its customer or bank has no
    // matching row, with those columns null.
    gSql += QStringLiteral(" from pedido a left join cadastro b on a.cod_cli = b.codcad");
    gSql += QStringLiteral(" left join bancos c on a.codbanco = c.codbanco");
    gSql += QStringLiteral(" where a.nr_integ = :NR_INTEG");
    // The only recorded value; the text holds the one matching placeholder.
    gParametros.Add(QStringLiteral("NR_INTEG"), vNrInteg);
    return gSql;
}

// ---- builders that write an integer code --------------------------------------------

QString tSqlPesquisa::SqlTabContrato(int vCodCad) {
    // This text takes no parameters and does not clear gParametros, so anything still recorded is
    // applied, by name, when the text runs.
    gSql = QStringLiteral(" select a.IDCONTRATO, a.CODCAD, a.ATIVO, a.CONTRATO, a.MES_VCTO, a.VR_CONTRATO, "
                          "a.DT_CONTRATO, a.OBS, b.NOME");
    gSql += QStringLiteral(" from CONTRATO a, CADASTRO b where a.CODCAD = b.CODCAD");
    // The code is written as digits straight into the text, so no parameter is needed for it.
    gSql += QStringLiteral(" and b.Codcad = ") + QString::number(vCodCad);
    return gSql;
}

QString tSqlPesquisa::SqlCentralDoc(int vCodCad) {
    // Unlike its neighbours, this builder returns its text without storing it in gSql.
    return QStringLiteral(" select a.ID, a.CODCLI, a.ST_EMAIL, a.DESCRICAO, a.DATA, a.CATEGORIA, a.LINK, b.NOME, "
                          "a.DATA_EMAIL, a.ST_EMAIL, a.HORA_EMAIL from CENTRALDOC a, CADASTRO b "
                          "where a.CODCLI = b.CODCAD and b.CODCAD = ") +
           QString::number(vCodCad);
}

QString tSqlPesquisa::SqlContrDespesas(int vCodCad) {
    gSql = QStringLiteral(" select a.ID_DESP, a.CODCLI, a.DATA, a.CONTABILIDADE, a.RH, a.INFORMATICA, a.OUTROS, "
                          "a.VALOR, a.SOLICITANTE, a.RESPONSAVEL, b.NOME");
    gSql += QStringLiteral(" from CONTRDESPESAS a, CADASTRO b where a.CODCLI = b.CODCAD");
    gSql += QStringLiteral(" and b.CODCAD = ") + QString::number(vCodCad);
    return gSql;
}

// ---- composed fixed texts -----------------------------------------------------------

QString tSqlPesquisa::SqlPesqMDF() {
    // Only MDF rows with status 'AB' are selected; the text is also left in gSql.
    gSql = QStringLiteral(" select NR_MDF,STATUS,DATA,CHAVE,DATA_BX,CUF,CMUN,PROTOCOLO  from MDF");
    gSql += QStringLiteral(" where status ='AB'");
    return gSql;
}
