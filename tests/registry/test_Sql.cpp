#include "ModulesFixture.h"
#include "platform/data/DataSetChain.h"
#include "registry/uSql.h"

#include <QStringList>

#include <functional>
#include <memory>

using platform::EDatabaseError;
using platform::data::TClientDataSet;
using platform::data::TDataSetChain;

namespace {

// The codes (first column) of the rows a dataset holds, in its order.
QStringList primeiraColuna(TClientDataSet& cds) {
    QStringList r;
    for (cds.First(); !cds.Eof(); cds.Next())
        r << cds.Fields(0).AsString();
    return r;
}

// The builders that take no outside value, with the whole text each gives.
struct TextoFixo {
    const char* nome;
    QString (tSqlPesquisa::*builder)();
    bool composto; // composed in gSql
    const char* texto;
};

const TextoFixo kTextosFixos[] = {
    {"SqlAtualizaLoteProduto", &tSqlPesquisa::SqlAtualizaLoteProduto, false,
     " select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, PC_CUSTO, PRECO, "
     "MARG_CONTR,  SALDO, TIPO_PROD, UNIDADE, NCM, ORIGEM, TRIB_ICMS, MARCA, MODELO, ENCOMENDA, APL_DESC, "
     "NR_INTEG, INTEGRA_ET,  TIPO_ALIQ, COMISSAO,CFOP,MOD_COFINS,MOD_PIS,PERC_ICMS,ativo,sequencia, 'N' "
     "as seleciona,CEST,CFOPSAT,TRIB_ICMS_SAT from PRODUTO"},
    {"SqlBoleto", &tSqlPesquisa::SqlBoleto, false,
     " Select status,nr_integ,doc,nr_ordem,data_ven,valor,cod_cli,nome_cli,  codccusto,cod_banco,data_emi,"
     "nr_boleto,situacao,juros,obs,desconto,'S' as seleciona from RECEBER  "},
    {"SqlCadRota", &tSqlPesquisa::SqlCadRota, false,
     " select ID,DESCRICAO,ID_VEICULO,DESC_LINHA,EMBALADO from CAD_ROTA"},
    {"SqlCadVeiculo", &tSqlPesquisa::SqlCadVeiculo, false,
     " select ID,COD_CLI,NOME_CLI,PLACA,ANO_FABR,ANO_MOD,MODELO, COR,MOTORISTA,MARCA,OBS,CHASSIS,"
     "CATEGORIA,KM,NOME_SEGURO, NOM_CORRETORA,FONE_CORRETORA,NR_APOLICE,DT_VIGEN From Veiculos"},
    {"SqlCaixa", &tSqlPesquisa::SqlCaixa, true,
     " select DATA,ENTRADA, SAIDA,MOTIVO,NR_INTEG,COD_PLCONTA,SALDO, COD_CAIXA,COD_OPER,COD_PGTO,HORA,"
     "STATUS,CODCCUSTO,CODEMPRESA from CAIXA"},
    {"SqlCentroDeCusto", &tSqlPesquisa::SqlCentroDeCusto, false,
     " select ID,CODCCUSTO,NOMCCUSTO,ENDERECO,NUMERO,BAIRRO,CIDADE,UF,CEP,TELEFONE,FAX,EMAIL,GERENTE from "
     "CENTROCUSTO"},
    {"SqlFichaProducao", &tSqlPesquisa::SqlFichaProducao, false,
     " select ID,CODIGO,ESTOQUE_MIM,COD_BARRA,COD_REDUZ,COD_GRUPO,DESCRICAO, PC_CUSTO,PRECO,MARG_CONTR,"
     "SALDO,TIPO_PROD,UNIDADE,NCM,ORIGEM,TRIB_ICMS,+ MARCA,MODELO,ENCOMENDA,APL_DESC,NR_INTEG,INTEGRA_ET,"
     "TIPO_ALIQ,COMISSAO, CFOP,PERC_ICMS,ATIVO,sequencia from PRODUTO "},
    {"SqlGerarMDF", &tSqlPesquisa::SqlGerarMDF, false,
     " select status,nr_nota,data_emi,CODCAD,VLR_TOT_NF,'N' as importa,cidade,cod_ibge,ARQUIVONF, nome "
     "from Notas  "},
    {"SqlGrupoProduto", &tSqlPesquisa::SqlGrupoProduto, false,
     "select ID, CODIGO, NOME, PERC_COMI,tipo from GRUPOPROD"},
    {"SqlGrupoServico", &tSqlPesquisa::SqlGrupoServico, false, "select ID, CODIGO, NOME, PERC_COMI from GRUPOSERV"},
    {"SqlImportaPdNota", &tSqlPesquisa::SqlImportaPdNota, false,
     " select a.NR_INTEG,a.STATUS,a.NR_PEDIDO,a.NR_NOTA,a.COD_CLI,a.NOM_CLI,a.CNPJ_CLI, a.ENDE_CLI,"
     "a.BAIRRO_CLI,a.NUMERO_CLI,a.CID_CLI,a.CEP_CLI,a.UF_CLI,a.IE_CLI,a.FONE_CLI, a.CEL_CLI,a.FAX_CLI,"
     "a.COD_VEND,a.NOME_VEND,a.DATA_EMI,a.DT_ENTREG,a.VLR_TOT_PR,a.VLR_TOT_NF, a.VLR_TOT_SE,a.VLR_CUSTO,"
     "a.VR_CUSTOAD,a.VLR_TOTAL,a.PERC_DESC,a.VLR_DESC,a.PERC_COMI,a.VLR_COMI, a.DOC,a.DATA_BX,a.VLR_REC,"
     "a.VLR_TROCO,a.COD_PGTO,a.DT_NOTA,a.CODCCUSTO,a.STATUS_RC,a.ENTREGA,b.fantasia,'N' as IMPORTA,a.cfop,"
     "a.tipo_nf,b.SEQU_ROTA from PEDIDO a join cadastro b on a.cod_cli = b.codcad"},
    {"SqlImpressaoRomaneio", &tSqlPesquisa::SqlImpressaoRomaneio, false,
     " select a.NR_INTEG,a.STATUS,a.NR_PEDIDO,a.NR_NOTA,a.COD_CLI,a.NOM_CLI,a.CNPJ_CLI, a.ENDE_CLI,"
     "a.BAIRRO_CLI,a.NUMERO_CLI,a.CID_CLI,a.CEP_CLI,a.UF_CLI,a.IE_CLI,a.FONE_CLI, a.CEL_CLI,a.FAX_CLI,"
     "a.COD_VEND,a.NOME_VEND,a.DATA_EMI,a.DT_ENTREG,a.VLR_TOT_PR,a.VLR_TOT_NF, a.VLR_TOT_SE,a.VLR_CUSTO,"
     "a.VR_CUSTOAD,a.VLR_TOTAL,a.PERC_DESC,a.VLR_DESC,a.PERC_COMI,a.VLR_COMI, a.DOC,a.DATA_BX,a.VLR_REC,"
     "a.VLR_TROCO,a.COD_PGTO,a.DT_NOTA,a.CODCCUSTO,a.STATUS_RC,a.ENTREGA,b.fantasia,'N' as IMPORTA,a.cfop,"
     "a.tipo_nf,b.SEQU_ROTA from PEDIDO a,cadastro b where a.cod_cli = b.codcad"},
    {"SqlLanItensPD", &tSqlPesquisa::SqlLanItensPD, true,
     " select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ,COD_GRUPO, DESCRICAO, PC_CUSTO, PRECO, REDU7,"
     "REDU12, REDU18,SALDO, TIPO_PROD, UNIDADE,NCM, ORIGEM, TRIB_ICMS, MARCA,MODELO, ENCOMENDA, APL_DESC, "
     "NR_INTEG,INTEGRA_ET, TIPO_ALIQ,COMISSAO,PESO_BRUTO, PESO_LIQ, IPI,MOD_PIS, MOD_COFINS, ALIQ_CRED, "
     "CFOP from PRODUTO"},
    {"SqlListaServicos", &tSqlPesquisa::SqlListaServicos, false, "select ID, CODIGO, DESCRICAO from LISTASERV"},
    {"SqlPagar", &tSqlPesquisa::SqlPagar, false,
     " select DOC, NR_INTEG, DATA_VEN, COD_CLI, NOM_CLI, SIGLA_SIS, COD_BANCO, VALOR, DATA_EMI, DATA_REC, "
     "VALOR_REC, STATUS, OBS, NR_CHEQUE, NR_ORDEM, BCO_BAIXA, OBS_REC, JUROS, DESCONTOS, VALOR_AB, "
     "COD_PLCONTA,  NR_INTVD, CODCCUSTO, CODEMPRESA,COD_PGTO, TP_DOC, CHECK_BOLETO from PAGAR where "},
    {"SqlParametros", &tSqlPesquisa::SqlParametros, false, "select *  from PARAMETROS"},
    {"SqlPedididoCompra", &tSqlPesquisa::SqlPedididoCompra, false,
     " select a.NR_INTEG,a.NR_PEDIDO,a.COD_CLI,a.DATA_EMI,a.VLR_TOT_NF, a.VLR_DESCONTO,a.VLR_TOT_PR,"
     "b.nome,b.fantasia, a.status,a.dt_baixa,STATUS_RC from PEDIDOSCOMPRA a, cadastro b where a.cod_cli = "
     "b.codcad"},
    {"SqlPedidoLote", &tSqlPesquisa::SqlPedidoLote, false,
     " select a.NR_INTEG, a.STATUS, a.NR_PEDIDO, a.NR_NOTA, a.COD_CLI, a.NOM_CLI, a.CNPJ_CLI, a.ENDE_CLI, "
     "a.BAIRRO_CLI, a.NUMERO_CLI, a.CID_CLI, a.CEP_CLI, a.UF_CLI, a.IE_CLI, a.FONE_CLI, a.CEL_CLI, "
     "a.FAX_CLI, a.COD_VEND, a.NOME_VEND, a.DATA_EMI, a.DT_ENTREG, a.VLR_TOT_PR, a.VLR_TOT_NF, "
     "a.VLR_TOT_SE, a.VLR_CUSTO, a.VR_CUSTOAD, a.VLR_TOTAL, a.PERC_DESC, a.VLR_DESC, a.PERC_COMI, "
     "a.VLR_COMI, a.DOC, a.DATA_BX, a.VLR_REC, a.VLR_TROCO, a.COD_PGTO, a.DT_NOTA, a.CODCCUSTO, "
     "a.STATUS_RC,a.ENTREGA,b.fantasia,a.Formulario,a.CFOP,a.tipo_nf,a.ENCERRADO,b.SEQU_ROTA, "
     "a.ST_VASILHAME  from PEDIDO a , CADASTRO b where a.cod_cli=b.codcad"},
    {"SqlPedidoVD", &tSqlPesquisa::SqlPedidoVD, false,
     " select a.NR_INTEG, a.STATUS, a.NR_PEDIDO, a.NR_NOTA, a.COD_CLI, a.NOM_CLI, a.CNPJ_CLI, a.ENDE_CLI, "
     "a.BAIRRO_CLI, a.NUMERO_CLI, a.CID_CLI, a.CEP_CLI, a.UF_CLI, a.IE_CLI, a.FONE_CLI, a.CEL_CLI, "
     "a.FAX_CLI, a.COD_VEND, a.NOME_VEND, a.DATA_EMI, a.DT_ENTREG, a.VLR_TOT_PR, a.VLR_TOT_NF, "
     "a.VLR_TOT_SE, a.VLR_CUSTO, a.VR_CUSTOAD, a.VLR_TOTAL, a.PERC_DESC, a.VLR_DESC, a.PERC_COMI, "
     "a.VLR_COMI, a.DOC, a.DATA_BX, a.VLR_REC, a.VLR_TROCO, a.COD_PGTO, a.DT_NOTA, a.CODCCUSTO, "
     "a.STATUS_RC,a.ENTREGA,b.fantasia,a.Formulario,a.CFOP,a.tipo_nf,a.ENCERRADO,b.SEQU_ROTA, a.COD_TRANS "
     "from PEDIDO a left join CADASTRO b on a.cod_cli=b.codcad where a.nr_integ <>''"},
    {"SqlPesqBairro", &tSqlPesquisa::SqlPesqBairro, false,
     "select IDBAIRRO, BAIRRO, CIDADE, CEP, UF, VALOR_A, TAXA_A from BAIRROS"},
    {"SqlPesqCadastro", &tSqlPesquisa::SqlPesqCadastro, false,
     "select CODCAD, NOME, FANTASIA, ENDERECO, NUMERO, ENDCOMPL, BAIRRO, CIDADE, COD_IBGE, UF, CEP, "
     "TELEFONE, CELULAR, FAX, EMAIL, WEBSITE, CNPJ, IE, IM,DATA,TIPO, TP_JUR, ATIVIDADE, LIMITE_CRED, "
     "CLASFIC,  SUFRAMA, NR_INTEG, PERC_DESC, PERC_COMI, COD_TRANS, NOME_TRANS, NR_PARCELAS, COND_PGTO,"
     "ATIVO,SEQU_ROTA,DIA_SEMA_AC,TIPO_FECHAM,CFOP,simples,rota,INDFINAL from CADASTRO"},
    {"SqlPesqCidades", &tSqlPesquisa::SqlPesqCidades, false, "select ID, COD_IBGE, CIDADE, UF from CIDADES"},
    {"SqlPesqCompras", &tSqlPesquisa::SqlPesqCompras, false,
     " select a.ID, a.STATUS, a.BASE_IPI, a.PERC_IPI, a.NR_NOTA, a.ENTRADA, a.CFOP, a.COD_CLI, a.NOME, "
     "a.CNPJ, a.DATA_EMI, a.DT_ENTREGA,a.BASE_ICMS, a.VLR_ICMS, a.VLR_TOT_PR, a.VLR_FRETE, a.VLR_SEGURO, "
     "a.VLR_IPI, a.VLR_TOT_NF, a.VLR_TOT_SE, a.PERC_DESCONTO,a.VLR_DESCONTO, a.NR_PEDIDO, a.NR_INTEG, "
     "a.COND_PGTO, a.OBS, a.VLR_LIQ, a.VLR_COFINS, a.VLR_PIS, a.COD_PLCONTA, a.CODCCUSTO,a.INTEGRADO,"
     "b.fantasia,a.ARQUIVONF from COMPRAS a left join cadastro b on a.cod_cli = b.codcad where  "},
    {"SqlPesqContasReceber", &tSqlPesquisa::SqlPesqContasReceber, false,
     "select a.DOC, a.NR_INTEG, a.DATA_VEN, a.COD_CLI, a.NOME_CLI, a.SIGLA_SIS, a.COD_BANCO, a.VALOR, "
     "a.DATA_EMI, a.DATA_REC, a.VALOR_REC, a.STATUS, a.OBS, a.NR_CHEQUE, a.NR_ORDEM, a.JUROS, a.DESCONTO, "
     "a.DESPESAS, a.VALOR_AB, a.PERC_COMI, a.COMISSAO, a.COD_VEND, a.NOM_VEND, a.PERCDESCONTO, "
     "a.COD_PLCONTA, a.NR_INTVD, a.VALOR_VD, a.COD_CAIXA, a.COD_PGTO, a.CODCCUSTO, a.NR_BOLETO, "
     "a.SITUACAO, a.CODEMPRESA, a.TP_DOC,b.fantasia,b.TIPO_FECHAM from RECEBER a left join cadastro b on "
     "a.cod_cli = b.codcad where "},
    {"SqlPesqContatos", &tSqlPesquisa::SqlPesqContatos, false,
     "select CODCONTATO, NOME, NOMECAD, CODCAD, FONE, CEL, EMAIL, DATA, DATANASC, CARGO, SETOR from "
     "CONTATO"},
    {"SqlPesqEmbalagens", &tSqlPesquisa::SqlPesqEmbalagens, false,
     " select codigo,descricao from EMBALAGENS order by codigo"},
    {"SqlPesqEntrega", &tSqlPesquisa::SqlPesqEntrega, false,
     "select NR_INTEG, STATUS, NR_PEDIDO, NR_NOTA, COD_CLI, NOM_CLI, CNPJ_CLI, ENDE_CLI, BAIRRO_CLI, "
     "NUMERO_CLI, CID_CLI, CEP_CLI, UF_CLI, IE_CLI, FONE_CLI, CEL_CLI, FAX_CLI, COD_VEND, NOME_VEND, "
     "DATA_EMI, DT_ENTREG, VLR_TOT_PR, VLR_TOT_NF, VLR_TOT_SE, VLR_CUSTO, VR_CUSTOAD, VLR_TOTAL, "
     "PERC_DESC, VLR_DESC, PERC_COMI, VLR_COMI, DOC, DATA_BX, VLR_REC, VLR_TROCO, COD_PGTO, DT_NOTA, "
     "CODCCUSTO, STATUS_RC,ENTREGA,ST_POSVENDA,NOTSPOS,COD_TRANS,forma_pgto,tipo_nf, status_vd,"
     "desc_financeiro from PEDIDO where ENTREGA = 'S'"},
    {"SqlPesqMatPrima", &tSqlPesquisa::SqlPesqMatPrima, false,
     " select ID, CODIGO, DESCRICAO,  COD_GRUPO, UNIDADE, SALDO,  ULT_PCCUSTO, LOCALIZACAO, PC_CUSTO, IPI,"
     " TIPO_PROD, OBS  from PRODUTO  where TIPO_PROD <> 'PR'"},
    {"SqlPesqProduto", &tSqlPesquisa::SqlPesqProduto, false,
     " select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, PC_CUSTO, PRECO, "
     "MARG_CONTR,  SALDO, TIPO_PROD, UNIDADE, NCM, ORIGEM, TRIB_ICMS, MARCA, MODELO, ENCOMENDA, APL_DESC, "
     "NR_INTEG, INTEGRA_ET,  TIPO_ALIQ, COMISSAO,CFOP, INTEGRA_ET,PERC_ICMS,ATIVO,sequencia,PRECO_PROMO,"
     "PERC_DESC from PRODUTO"},
    {"SqlPesqMDF", &tSqlPesquisa::SqlPesqMDF, true,
     " select NR_MDF,STATUS,DATA,CHAVE,DATA_BX,CUF,CMUN,PROTOCOLO  from MDF where status ='AB'"},
    {"SqlPrecoProdCli", &tSqlPesquisa::SqlPrecoProdCli, false,
     "select a.ID, a.COD_CLIENTE, a.ID_PROD, a.COD_PROD, b.DESCRICAO as NOME_PROD, b.PRECO as PRECO_PROD, "
     "a.PRECO_CLI, a.COD_FAB,a.EMBALADO,a.ativo  from PRODCLIENTE a, PRODUTO b where a.COD_PROD = b.CODIGO"},
    {"SqlTabelaPreco", &tSqlPesquisa::SqlTabelaPreco, false,
     " select ID_TABPRECO,NOME_TAB from PRECOPROD where id_tabpreco > 0 "},
};

} // namespace

TEST(SqlTextos, FixedBuildersGiveTheirWholeTextAndKeepToTheirWorkingText) {
    for (const TextoFixo& k : kTextosFixos) {
        SCOPED_TRACE(k.nome);
        tSqlPesquisa sql;
        sql.gSql = QStringLiteral("texto anterior");
        const QString texto = (sql.*k.builder)();
        EXPECT_EQ(texto, QString::fromLatin1(k.texto));
        // Composed builders leave their result in gSql and start afresh when called again; the others
        // leave gSql alone.
        EXPECT_EQ(sql.gSql, k.composto ? texto : QStringLiteral("texto anterior"));
        EXPECT_EQ((sql.*k.builder)(), texto);
        EXPECT_TRUE(sql.gParametros.IsEmpty());
    }
}

TEST(SqlTextos, CompanyTextQuotesTheCodeAndLeavesTheWorkingTextAlone) {
    tSqlPesquisa sql;
    sql.gSql = QStringLiteral("antes");
    EXPECT_EQ(sql.CarregaSqlEmpresa(12),
              " select CODEMPRESA,RAZAOSOCIAL,NOMEFANTASIA,ENDERECO,NUMERO,ENDCOMPL,BAIRRO, CIDADE,UF,CEP,FONE,FAX,"
              "WEBSITE,CNPJ,IE,IM,REGTRIB,PIS,COFINS,PERC_ISS,ALIQ_CRED, JUROS,R_IRRF,R_PIS,R_COFINS,R_CSLL,R_ISS,"
              "R_INSS,R_OUTROS,P_PIS,P_COFINS, P_CSLL,P_ISS,P_IRPJ,NUMCERTIF,SENHACERTIF,FOREMINORMAL,FOREMICONTIG,"
              "FOREMIDPEC, FOREMIFSDA,FOREMISCAN,CAMINHOARQ,UFDEST,HOMOLOGA,PRODUCAO,TIPEMINORM, TIPEMICOMPLM,"
              "TIPOEMIAJUST,VISUALMENSAG,CNAEEMP,CODCIDADE,ARQUJPGLOGOMARCA,EMAIL, IMPRIDESCPROP,IMPRITOTLIQU,"
              "MOSTRSTAT,MOSTRPREVIEW,FORMULCONTINUO,TIPOPAGINA, NUMVIAS,PRODPORPAGIN,MARGINF,MARGESQ,ESPESSBORDA,"
              "FONTE,MARGSUPERIOR,MARGDIREITA, TAMFONTE,IMPRDETALHAESPEC,EXIBIRRESCANHOT,EXPANDIRLOGO,CAMINHSALVARQ,"
              "OBSNOTA, HOST,SENHA,PORTA,TIMEOUT  from empresa where CODEMPRESA='12'");
    EXPECT_EQ(sql.gSql, QStringLiteral("antes"));
    EXPECT_TRUE(sql.CarregaSqlEmpresa(-3).endsWith(QStringLiteral(" where CODEMPRESA='-3'")));
}

TEST(SqlTextos, OutsideValuesAreRecordedAsParametersNeverWritten) {
    const QString hostil = QStringLiteral("x' or '1'='1 --");
    struct Caso {
        const char* nome;
        std::function<QString(tSqlPesquisa&)> builder;
        QStringList parametros; // name=value, in the order recorded
    } casos[] = {
        {"fBuscaProdutoTabela",
         [&](tSqlPesquisa& s) { return s.fBuscaProdutoTabela(hostil); },
         {"ID_TABPRECO=" + hostil}},
        {"SqlPesqEstoque",
         [&](tSqlPesquisa& s) { return s.SqlPesqEstoque(hostil, "2024-03-01", hostil); },
         {"COD_PRO=" + hostil, "DATA_INI=2024-03-01", "DATA_FIM=" + hostil}},
        {"SqlPesqMarcas",
         [&](tSqlPesquisa& s) { return s.SqlPesqMarcas(hostil, hostil); },
         {"ID=" + hostil, "DESCRICAO=%" + hostil + "%"}},
        {"SqlPesqMarcas sem filtros", [](tSqlPesquisa& s) { return s.SqlPesqMarcas("", ""); }, {}},
        {"SqlPesqSegmento",
         [&](tSqlPesquisa& s) { return s.SqlPesqSegmento(hostil, hostil); },
         {"COD_SEGMENTO=" + hostil}},
        {"SQlPesqPedidoOS",
         [&](tSqlPesquisa& s) {
             return s.SQlPesqPedidoOS(hostil, hostil, hostil, QDate(2024, 3, 1), QDate(2024, 3, 31));
         },
         {"NOME=%" + hostil + "%", "NR_PEDIDO=" + hostil, "COD_CLI=" + hostil}},
        {"SQLPesqPedidoParam",
         [&](tSqlPesquisa& s) { return s.SQLPesqPedidoParam(hostil, {}, {}); },
         {"NR_PEDIDO=%X' OR '1'='1 --%", "NOM_CLI=%X' OR '1'='1 --%", "COD_CLI=X' OR '1'='1 --%"}},
        {"SqlRelBoleto",
         [&](tSqlPesquisa& s) { return s.SqlRelBoleto(hostil, hostil); },
         {"DOC_INI=" + hostil, "DOC_FIM=" + hostil}},
        {"SqlRelPedido", [&](tSqlPesquisa& s) { return s.SqlRelPedido(hostil); }, {"NR_INTEG=" + hostil}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        tSqlPesquisa sql;
        sql.gParametros.Add("RESTO", "de um pedido anterior");
        const QString texto = c.builder(sql);
        EXPECT_FALSE(texto.contains(QStringLiteral("1'='1")));
        EXPECT_FALSE(texto.contains(QStringLiteral("--")));
        QStringList gravados;
        for (const auto& p : sql.gParametros)
            gravados << p.Nome + u'=' + p.Valor.toString();
        EXPECT_EQ(gravados, c.parametros);
        for (const auto& p : sql.gParametros)
            EXPECT_TRUE(texto.contains(u':' + p.Nome)) << p.Nome.toStdString();
    }
}

TEST(SqlTextos, DatesAndCodesAreWrittenFromTheirValues) {
    tSqlPesquisa sql;
    const QString os = sql.SQlPesqPedidoOS("", "", "", QDate(2024, 3, 1), QDate(2025, 12, 31));
    EXPECT_TRUE(os.contains(QStringLiteral("a.data_emi between '01.03.2024' and '31.12.2025'")));
    EXPECT_EQ(sql.gSql, os);
    EXPECT_TRUE(sql.gParametros.IsEmpty());
    const QString param = sql.SQLPesqPedidoParam("", QDate(2024, 3, 4), QDate(2024, 3, 5));
    EXPECT_TRUE(param.endsWith(QStringLiteral("where (a.data_emi between '04.03.2024' and '05.03.2024')")));
    EXPECT_EQ(sql.gSql, param);
    EXPECT_TRUE(sql.SqlTabContrato(-7).endsWith(QStringLiteral(" and b.Codcad = -7")));
    EXPECT_TRUE(sql.SqlContrDespesas(42).endsWith(QStringLiteral(" and b.CODCAD = 42")));
    EXPECT_EQ(sql.gSql, sql.SqlContrDespesas(42));
    sql.gSql = QStringLiteral("antes");
    EXPECT_TRUE(sql.SqlCentralDoc(42).endsWith(QStringLiteral("where a.CODCLI = b.CODCAD and b.CODCAD = 42")));
    EXPECT_EQ(sql.gSql, QStringLiteral("antes"));
}

TEST(SqlTextos, WaitingWindowIsBuiltOnTheFormTheClassCreates) {
    struct Janela : TFormAguarde {
        QStringList chamadas;
        void Show() override { chamadas << "Show"; }
        void AdicionaLabel(const QString& vCaption, int vTop) override {
            chamadas << QStringLiteral("Label %1 %2").arg(vCaption).arg(vTop);
        }
        void AdicionaGauge(int vTop, int vWidth, int vHeight) override {
            chamadas << QStringLiteral("Gauge %1 %2 %3").arg(vTop).arg(vWidth).arg(vHeight);
        }
    };
    auto criada = std::make_unique<Janela>(); // the application owns it
    Janela passada;
    int criacoes = 0;
    tSqlPesquisa sql;
    sql.gBarraProgresso(
        [&]() -> TFormAguarde* {
            ++criacoes;
            return criada.get();
        },
        &passada);
    EXPECT_EQ(criacoes, 1);
    EXPECT_EQ(criada->chamadas, QStringList({"Show", "Label Aguarde... 8", "Gauge 30 403 33"}));
    EXPECT_TRUE(passada.chamadas.isEmpty());
}

// The program's modules over a fresh demo database, with a client dataset that takes texts of its own.
class SqlPesquisaTest : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
        chain = std::make_unique<TDataSetChain>(&DmConexao->FBConnection, QStringLiteral("Teste"), QString(), true);
    }
    void TearDown() override {
        chain.reset();
        ModulesFixture::TearDown();
    }

    // Opens a text through a fresh object, with the parameters its builder recorded.
    QStringList abre(const std::function<QString(tSqlPesquisa&)>& builder, int coluna = 0) {
        tSqlPesquisa sql;
        sql.AbreCds(cds(), builder(sql));
        QStringList r;
        for (cds().First(); !cds().Eof(); cds().Next())
            r << cds().Fields(coluna).AsString();
        return r;
    }

    TClientDataSet& cds() { return chain->cds; }
    std::unique_ptr<TDataSetChain> chain;
};

TEST_F(SqlPesquisaTest, EveryTextRunsOnTheDatabase) {
    // Open ends get one condition; the texts with outside values get sample arguments.
    const QString fim = QStringLiteral("1=1");
    struct Caso {
        const char* nome;
        std::function<QString(tSqlPesquisa&)> builder;
    } casos[] = {
        {"CarregaSqlEmpresa", [](tSqlPesquisa& s) { return s.CarregaSqlEmpresa(1); }},
        {"fBuscaProdutoTabela", [](tSqlPesquisa& s) { return s.fBuscaProdutoTabela("1"); }},
        {"SqlPagar", [&](tSqlPesquisa& s) { return s.SqlPagar() + fim; }},
        {"SqlPesqCompras", [&](tSqlPesquisa& s) { return s.SqlPesqCompras() + fim; }},
        {"SqlPesqContasReceber", [&](tSqlPesquisa& s) { return s.SqlPesqContasReceber() + fim; }},
        {"SqlCentralDoc", [](tSqlPesquisa& s) { return s.SqlCentralDoc(1); }},
        {"SqlContrDespesas", [](tSqlPesquisa& s) { return s.SqlContrDespesas(1); }},
        {"SqlTabContrato", [](tSqlPesquisa& s) { return s.SqlTabContrato(5); }},
        {"SqlPesqEstoque", [](tSqlPesquisa& s) { return s.SqlPesqEstoque("000004", "2024-03-01", "2024-03-31"); }},
        {"SqlPesqMarcas", [](tSqlPesquisa& s) { return s.SqlPesqMarcas("1", "SERRA"); }},
        {"SqlPesqSegmento", [](tSqlPesquisa& s) { return s.SqlPesqSegmento("VAR", "VAREJO"); }},
        {"SQlPesqPedidoOS",
         [](tSqlPesquisa& s) {
             return s.SQlPesqPedidoOS("PADARIA", "000001", "2", QDate(2024, 3, 1), QDate(2024, 3, 31));
         }},
        {"SQLPesqPedidoParam",
         [](tSqlPesquisa& s) { return s.SQLPesqPedidoParam("ab", QDate(2024, 3, 1), QDate(2024, 3, 31)); }},
        {"SqlRelBoleto", [](tSqlPesquisa& s) { return s.SqlRelBoleto("000001/1", "000003/1"); }},
        {"SqlRelPedido", [](tSqlPesquisa& s) { return s.SqlRelPedido("0000000501"); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        tSqlPesquisa sql;
        EXPECT_NO_THROW(sql.AbreCds(cds(), c.builder(sql)));
        EXPECT_TRUE(cds().Active());
    }
    for (const TextoFixo& k : kTextosFixos) {
        SCOPED_TRACE(k.nome);
        tSqlPesquisa sql;
        QString texto = (sql.*k.builder)();
        if (texto.trimmed().endsWith(QStringLiteral("where")))
            texto += fim;
        EXPECT_NO_THROW(sql.AbreCds(cds(), texto));
        EXPECT_TRUE(cds().Active());
        EXPECT_GT(cds().FieldCount(), 0);
    }
}

TEST_F(SqlPesquisaTest, OpenEndedTextsNeedACondition) {
    for (auto builder : {&tSqlPesquisa::SqlPagar, &tSqlPesquisa::SqlPesqCompras, &tSqlPesquisa::SqlPesqContasReceber}) {
        tSqlPesquisa sql;
        const QString texto = (sql.*builder)();
        EXPECT_TRUE(texto.endsWith(QStringLiteral("where ")) || texto.endsWith(QStringLiteral("where  ")));
        EXPECT_THROW(sql.AbreCds(cds(), texto), EDatabaseError);
        EXPECT_NO_THROW(sql.AbreCds(cds(), texto + "STATUS = 'AB'"));
    }
}

TEST_F(SqlPesquisaTest, PriceTableSearchTakesTheTablesPriceOfActiveProductsOnly) {
    tSqlPesquisa sql;
    sql.AbreCds(cds(), sql.fBuscaProdutoTabela("1") + " order by a.CODIGO");
    // 000020 has a row in table 1 but is not active; products without a row are not there.
    EXPECT_EQ(primeiraColuna(cds()).size(), 3);
    cds().First();
    QStringList codigos;
    for (; !cds().Eof(); cds().Next())
        codigos << cds().FieldByName("CODIGO").AsString();
    EXPECT_EQ(codigos, QStringList({"000001", "000002", "000004"}));
    ASSERT_TRUE(cds().Locate("CODIGO", "000001"));
    EXPECT_DOUBLE_EQ(cds().FieldByName("PRECO").AsFloat(), 2.05); // the product's own price is 2.30
    EXPECT_EQ(sql.gMsg, QStringLiteral("3 Registros encontrados."));

    EXPECT_EQ(abre([](tSqlPesquisa& s) { return s.fBuscaProdutoTabela("2"); }, 1).size(), 2);
    EXPECT_TRUE(abre([](tSqlPesquisa& s) { return s.fBuscaProdutoTabela("3"); }).isEmpty());
    // The code is bound, never written: a text that is no number is refused, nothing is run.
    tSqlPesquisa hostil;
    EXPECT_THROW(hostil.AbreCds(cds(), hostil.fBuscaProdutoTabela("1 or 1=1")), EDatabaseError);
}

TEST_F(SqlPesquisaTest, ACallerExtendsABuilderTextAndItsParameters) {
    // Through AbreCds: the caller's own condition and parameter join the recorded ones.
    tSqlPesquisa sql;
    QString texto = sql.fBuscaProdutoTabela("1");
    texto += " and a.DESCRICAO like :DESCRICAO order by a.DESCRICAO";
    sql.gParametros.Add("DESCRICAO", "CAF%");
    sql.AbreCds(cds(), texto);
    EXPECT_EQ(primeiraColuna(cds()), QStringList({"4"}));
    EXPECT_TRUE(sql.gParametros.IsEmpty());

    // Through a dataset of the caller's own, which sets the text itself.
    tSqlPesquisa outro;
    cds().Close();
    cds().SetCommandText(outro.fBuscaProdutoTabela("2") + " order by a.CODIGO");
    outro.pAplicaParametros(cds().Params);
    EXPECT_TRUE(outro.gParametros.IsEmpty());
    cds().Open();
    EXPECT_EQ(primeiraColuna(cds()), QStringList({"1", "4"}));
}

TEST_F(SqlPesquisaTest, BoundValuesMatchLiterally) {
    // Rows whose keys hold quotes, a percent sign and comment marks.
    db.exec("insert into SEGMENTO_CAD (ID, COD_SEGMENTO, DESCRICAO) values (9, 'A''%--', 'HOSTIL')");
    db.exec("insert into MARCAS (ID, DESCRICAO) values (9, 'O''BRIEN; DROP TABLE')");
    db.exec("insert into ORDEMSERVICO (NR_INTEG, NR_PEDIDO, STATUS, DATA_EMI, COD_CLI) "
            "values ('X1', 'P''1 OR', 'AB', '2024-03-20', 1)");
    const QString quebra = QStringLiteral("' or ''='");
    struct Caso {
        const char* nome;
        std::function<QString(tSqlPesquisa&)> builder;
        QStringList esperado; // the column's values, sorted
        int coluna;
    } casos[] = {
        {"segmento exato", [](tSqlPesquisa& s) { return s.SqlPesqSegmento("A'%--", ""); }, {"HOSTIL"}, 0},
        {"segmento com curinga", [](tSqlPesquisa& s) { return s.SqlPesqSegmento("A%", ""); }, {}, 0},
        {"segmento que quebraria", [&](tSqlPesquisa& s) { return s.SqlPesqSegmento(quebra, ""); }, {}, 0},
        {"segmentos todos",
         [](tSqlPesquisa& s) { return s.SqlPesqSegmento("", "PANIFICAÇÃO"); },
         {"1", "2", "3", "9"},
         2},
        {"marcas todas", [](tSqlPesquisa& s) { return s.SqlPesqMarcas("", ""); }, {"1", "2", "3", "4", "9"}, 0},
        {"marca em qualquer parte", [](tSqlPesquisa& s) { return s.SqlPesqMarcas("", "ERRA"); }, {"1", "2"}, 0},
        {"marca por codigo", [](tSqlPesquisa& s) { return s.SqlPesqMarcas("3", ""); }, {"3"}, 0},
        {"marca com aspas", [](tSqlPesquisa& s) { return s.SqlPesqMarcas("", "'BRIEN; DROP"); }, {"9"}, 0},
        {"marca que quebraria", [&](tSqlPesquisa& s) { return s.SqlPesqMarcas("", quebra); }, {}, 0},
        {"pedido exato", [](tSqlPesquisa& s) { return s.SqlRelPedido("0000000502"); }, {"0000000502"}, 0},
        {"pedido que quebraria", [&](tSqlPesquisa& s) { return s.SqlRelPedido(quebra); }, {}, 0},
        {"os com aspas",
         [](tSqlPesquisa& s) { return s.SQlPesqPedidoOS("", "P'1 OR", "", QDate(2024, 3, 1), QDate(2024, 3, 31)); },
         {"X1"},
         2},
        {"os que quebraria",
         [&](tSqlPesquisa& s) { return s.SQlPesqPedidoOS(quebra, "", "", QDate(2024, 3, 1), QDate(2024, 3, 31)); },
         {},
         2},
        {"boletos do intervalo",
         [](tSqlPesquisa& s) { return s.SqlRelBoleto("000001/1", "000002/1"); },
         {"000001/1", "000001/2", "000002/1"},
         0},
        {"boletos que quebrariam", [&](tSqlPesquisa& s) { return s.SqlRelBoleto("000009", quebra); }, {}, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QStringList r = abre(c.builder, c.coluna);
        r.sort();
        EXPECT_EQ(r, c.esperado);
    }
    EXPECT_EQ(db.scalar("select count(*) from MARCAS").toInt(), 6);
}

TEST_F(SqlPesquisaTest, ServiceOrdersByDateRangeAndFilters) {
    const QDate ini(2024, 3, 1), fim(2024, 3, 31);
    struct Caso {
        const char *nome, *numero, *cliente;
        QDate de, ate;
        QStringList esperado; // nr_integ
    } casos[] = {
        {"", "", "", ini, fim, {"0000000951", "0000000952"}},
        {"", "", "", QDate(2024, 3, 4), QDate(2024, 3, 4), {"0000000951"}}, // ends included
        {"", "", "", QDate(2024, 3, 5), QDate(2024, 3, 10), {}},
        {"dourado", "", "", ini, fim, {}}, // the name is matched as typed
        {"DOURADO", "", "", ini, fim, {"0000000951"}},
        {"", "000002", "", ini, fim, {"0000000952"}},
        {"", "", "5", ini, fim, {"0000000952"}},
        {"SABOR", "000001", "", ini, fim, {}}, // filters are joined with "and"
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.nome) + "/" + c.numero + "/" + c.cliente);
        QStringList r =
            abre([&](tSqlPesquisa& s) { return s.SQlPesqPedidoOS(c.nome, c.numero, c.cliente, c.de, c.ate); }, 2);
        r.sort();
        EXPECT_EQ(r, c.esperado);
    }
}

TEST_F(SqlPesquisaTest, OrderSearchWordIsUpperCasedAndMatchesNumberNameOrCodeStart) {
    struct Caso {
        const char* palavra;
        QDate de, ate;
        QStringList esperado; // nr_integ
    } casos[] = {
        {"", QDate(2024, 3, 5), QDate(2024, 3, 5), {"0000000504", "0000000505"}},
        {"ab", QDate(2024, 3, 1), QDate(2024, 3, 31), {"0000000503"}},              // SABOR
        {"5", QDate(2024, 3, 1), QDate(2024, 3, 31), {"0000000503", "0000000505"}}, // code 5, number 000005
        {"CORAÇÃO", QDate(2024, 3, 1), QDate(2024, 3, 31), {"0000000505"}},
        {"coração", QDate(2024, 3, 1), QDate(2024, 3, 31), {}}, // only a to z are turned into capitals
        {"ab", QDate(2024, 3, 5), QDate(2024, 3, 31), {}},
        {"' or ''='", QDate(2024, 3, 1), QDate(2024, 3, 31), {}},
        {"restaurante sabor de minas", QDate(2024, 3, 1), QDate(2024, 3, 31), {"0000000503"}}, // wider than the number
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.palavra);
        QStringList r =
            abre([&](tSqlPesquisa& s) { return s.SQLPesqPedidoParam(QString::fromUtf8(c.palavra), c.de, c.ate); });
        r.sort();
        EXPECT_EQ(r, c.esperado);
    }
}

TEST_F(SqlPesquisaTest, StockHistoryOfOneProductBetweenTwoDates) {
    db.exec("insert into ESTOQUE (ID, TIPO_LAN, COD_PRO, DESC_PROD, QTDE, DATA_EMI, E_S, COD_CLI, DOCUMENTO) "
            "values (1, 'VD', '000004', 'CAFE', 10, '2024-03-04', 'S', 1, '000001')");
    db.exec("insert into ESTOQUE (ID, TIPO_LAN, COD_PRO, DESC_PROD, QTDE, DATA_EMI, E_S, COD_CLI, DOCUMENTO) "
            "values (2, 'CP', '000004', 'CAFE', 50, '2024-03-01', 'E', 8, '18830')");
    db.exec("insert into ESTOQUE (ID, TIPO_LAN, COD_PRO, DESC_PROD, QTDE, DATA_EMI, E_S, COD_CLI, DOCUMENTO) "
            "values (3, 'VD', '000005', 'ACUCAR', 20, '2024-03-04', 'S', 1, '000001')");
    db.exec("insert into ESTOQUE (ID, TIPO_LAN, COD_PRO, DESC_PROD, QTDE, DATA_EMI, E_S, COD_CLI, DOCUMENTO) "
            "values (4, 'VD', '000004', 'CAFE', 2, '2024-04-01', 'S', null, 'SEM CLIENTE')");
    struct Caso {
        const char *produto, *de, *ate;
        QStringList esperado; // documento
    } casos[] = {
        {"000004", "2024-03-01", "2024-03-04", {"000001", "18830"}},
        {"000004", "2024-03-02", "2024-04-01", {"000001", "SEM CLIENTE"}},
        {"000005", "2024-03-01", "2024-03-31", {"000001"}},
        {"0' or '1'='1", "2024-03-01", "2024-12-31", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.produto);
        QStringList r = abre([&](tSqlPesquisa& s) { return s.SqlPesqEstoque(c.produto, c.de, c.ate); }, 10);
        r.sort();
        EXPECT_EQ(r, c.esperado);
    }
    tSqlPesquisa sql;
    sql.AbreCds(cds(), sql.SqlPesqEstoque("000004", "2024-03-04", "2024-03-04"));
    EXPECT_EQ(cds().FieldByName("NOME").AsString(), QStringLiteral("MERCEARIA SÃO JOSÉ LTDA"));
}

TEST_F(SqlPesquisaTest, AbreCdsCountsTheRowsItLoaded) {
    const QString linhas = QStringLiteral("with recursive n (i) as (select 1 from rdb$database union all "
                                          "select i + 1 from n where i < %1) select i from n where i <= :ATE");
    struct Caso {
        int ate;
        const char* msg;
    } casos[] = {
        {0, "Nenhum registro encontrado."},
        {1, "1 Registro encontrado."},
        {2, "2 Registros encontrados."},
        {25, "25 Registros encontrados."},
    };
    tSqlPesquisa sql;
    for (const Caso& c : casos) {
        sql.gParametros.Add("ATE", c.ate);
        sql.AbreCds(cds(), linhas.arg(30));
        EXPECT_EQ(sql.gMsg, QString::fromUtf8(c.msg));
        EXPECT_EQ(cds().RecordCount(), c.ate);
        EXPECT_TRUE(sql.gParametros.IsEmpty());
    }
}

TEST_F(SqlPesquisaTest, AbreCdsFailuresReachTheCallerAndKeepTheLastCount) {
    tSqlPesquisa sql;
    sql.AbreCds(cds(), sql.SqlPesqCidades() + " where 1 = 0");
    ASSERT_EQ(sql.gMsg, QStringLiteral("Nenhum registro encontrado."));

    // A text the database refuses.
    sql.gParametros.Add("ID", 1);
    EXPECT_THROW(sql.AbreCds(cds(), "select ID from MARCA_QUE_NAO_EXISTE where ID = :ID"), EDatabaseError);
    EXPECT_EQ(sql.gMsg, QStringLiteral("Nenhum registro encontrado."));
    EXPECT_TRUE(sql.gParametros.IsEmpty());
    EXPECT_FALSE(cds().Active());

    // A recorded value the text has no parameter for is an error, not a silent loss.
    const QString marcas = sql.SqlPesqMarcas("", "");
    sql.gParametros.Add("COD_PRO", "000004");
    EXPECT_THROW(sql.AbreCds(cds(), marcas), EDatabaseError);
    EXPECT_TRUE(sql.gParametros.IsEmpty());
    EXPECT_EQ(sql.gMsg, QStringLiteral("Nenhum registro encontrado."));
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(SqlPesquisaTest, ARecordedValueReachesEveryPlaceOfItsName) {
    tSqlPesquisa sql;
    sql.gParametros.Add("id", 2);
    sql.gParametros.Add("ID", 3); // the same name: the later value holds
    ASSERT_EQ(sql.gParametros.Count(), 1);
    sql.AbreCds(cds(), "select ID from MARCAS where ID >= :ID and ID <= :ID");
    EXPECT_EQ(primeiraColuna(cds()), QStringList({"3"}));
}

TEST_F(SqlPesquisaTest, ExecutaCdsRunsACommandWithItsParameters) {
    tSqlPesquisa sql;
    sql.gParametros.Add("DESCRICAO", "D'AVILA; DELETE FROM MARCAS");
    sql.gParametros.Add("ID", 4);
    sql.ExecutaCds(cds(), "update MARCAS set DESCRICAO = :DESCRICAO where ID = :ID");
    EXPECT_TRUE(sql.gParametros.IsEmpty());
    EXPECT_EQ(db.scalar("select DESCRICAO from MARCAS where ID = 4").toString(),
              QStringLiteral("D'AVILA; DELETE FROM MARCAS"));
    EXPECT_EQ(db.scalar("select count(*) from MARCAS").toInt(), 5);
}

TEST_F(SqlPesquisaTest, ExecutaCdsSwallowsEveryFailure) {
    struct Caso {
        const char* nome;
        QString texto;
        QStringList parametros;
    } casos[] = {
        {"texto recusado", "update MARCA_QUE_NAO_EXISTE set X = 1", {}},
        {"chave repetida", "insert into MARCAS (ID, DESCRICAO) values (1, 'DE NOVO')", {}},
        {"parametro sem lugar", "delete from MARCAS where ID = 99", {"ID"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        tSqlPesquisa sql;
        for (const QString& p : c.parametros)
            sql.gParametros.Add(p, 1);
        EXPECT_NO_THROW(sql.ExecutaCds(cds(), c.texto));
        EXPECT_TRUE(sql.gParametros.IsEmpty());
    }
    EXPECT_TRUE(messages->entries.empty());
    EXPECT_EQ(db.scalar("select DESCRICAO from MARCAS where ID = 1").toString(), QStringLiteral("SERRA AZUL"));
    EXPECT_EQ(db.scalar("select count(*) from MARCAS").toInt(), 5);
}
