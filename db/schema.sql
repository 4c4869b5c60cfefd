/*
 * Pixadro business database: the tables, views and indexes this program reads
 * and writes, as they stand before the one-time adjustments listed in AJUSTE
 * have run. The first connection carries those adjustments out, so some
 * objects here are deliberately in their old form:
 *   - CADASTRO.ROTA is a text column (the route adjustment turns it into an
 *     integer), with the index INDEX_CADASTRO_ROTA and the view VWTOTAIS2
 *     depending on it;
 *   - PRODUTO.STATUS is a one-character text column (the status adjustment
 *     drops it and adds it back as CHAR(2));
 *   - some MENUCONFIG rows have no ROTINA yet.
 * Nothing else may depend on CADASTRO.ROTA or PRODUTO.STATUS, or those
 * adjustments could not drop the columns.
 *
 * Run by scripts/create-database inside a database created with dialect 3 and
 * default character set WIN1252. Names are upper-case and unquoted. The suite
 * declares no foreign keys; neither do we.
 */

SET AUTODDL ON;

/* ------------------------------------------------------------------ */
/* One-time adjustments and menu configuration                          */
/* ------------------------------------------------------------------ */

CREATE TABLE AJUSTE (
    ID          INTEGER NOT NULL,
    NOME        VARCHAR(25),
    REALIZADO   CHAR(1),
    CONSTRAINT PK_AJUSTE PRIMARY KEY (ID)
);

CREATE TABLE MENUCONFIG (
    ID          INTEGER NOT NULL,
    MENU        VARCHAR(60),
    DESCRICAO   VARCHAR(100),
    ROTINA      VARCHAR(20),
    NIVEL       INTEGER,
    VISIVEL     CHAR(1),
    CONSTRAINT PK_MENUCONFIG PRIMARY KEY (ID)
);

/* ------------------------------------------------------------------ */
/* Stored configuration, users, counters                                */
/* ------------------------------------------------------------------ */

/* One value per section (SESSAO) and key (CONTEUDO). The pair is not declared
   unique: the reader takes the first row when there are several. */
CREATE TABLE CONFIG (
    ID          INTEGER NOT NULL,
    SESSAO      VARCHAR(20),
    CONTEUDO    VARCHAR(50),
    VALOR       VARCHAR(100),
    DESCRICAO   VARCHAR(200),
    TIPO_VALOR  CHAR(1),
    CONSTRAINT PK_CONFIG PRIMARY KEY (ID)
);
CREATE INDEX IDX_CONFIG_SESSAO ON CONFIG (SESSAO, CONTEUDO);

/* Users of the suite; one column per permission holding 'S' when granted. */
CREATE TABLE USUARIO (
    CODUSUARIO  INTEGER NOT NULL,
    NOME        VARCHAR(15),
    SENHA       VARCHAR(20),
    ADM         CHAR(1),
    CADASTROS   CHAR(1),
    VENDAS      CHAR(1),
    FINANCEIRO  CHAR(1),
    ESTOQUE     CHAR(1),
    RELATORIOS  CHAR(1),
    CONSTRAINT PK_USUARIO PRIMARY KEY (CODUSUARIO)
);

/* One row of counters: last integration number and last order number. */
CREATE TABLE CONTROLE (
    ID          INTEGER NOT NULL,
    NR_INTEG    INTEGER,
    NR_PEDIDO   INTEGER,
    CONSTRAINT PK_CONTROLE PRIMARY KEY (ID)
);

/* Every database starts with its row of counters. */
INSERT INTO CONTROLE (ID, NR_INTEG, NR_PEDIDO) VALUES (1, 0, 0);

/* Searchable and displayable columns of the lookups, per named search. */
CREATE TABLE PESQUISAS (
    ID            INTEGER NOT NULL,
    NOME_PESQUISA VARCHAR(20),
    TABELA        VARCHAR(20),
    CAMPO         VARCHAR(15),
    NOMECAMPO     VARCHAR(30),
    CHAVEP        CHAR(1),
    CHAVEE        CHAR(1),
    CAMPOCHAVEE   VARCHAR(15),
    TELA          CHAR(1),
    PESQ          CHAR(1),
    TABELACHAVEE  VARCHAR(30),
    TIPOPESQ      VARCHAR(10),
    CONSTRAINT PK_PESQUISAS PRIMARY KEY (ID)
);

/* ------------------------------------------------------------------ */
/* Companies                                                            */
/* ------------------------------------------------------------------ */

CREATE TABLE EMPRESA (
    CODEMPRESA        INTEGER NOT NULL,
    RAZAOSOCIAL       VARCHAR(80),
    NOMEFANTASIA      VARCHAR(60),
    ENDERECO          VARCHAR(80),
    NUMERO            VARCHAR(10),
    ENDCOMPL          VARCHAR(40),
    BAIRRO            VARCHAR(40),
    CIDADE            VARCHAR(40),
    UF                CHAR(2),
    CEP               VARCHAR(9),
    FONE              VARCHAR(20),
    FAX               VARCHAR(20),
    WEBSITE           VARCHAR(80),
    CNPJ              VARCHAR(18),
    IE                VARCHAR(20),
    IM                VARCHAR(20),
    REGTRIB           CHAR(1),
    CST               VARCHAR(4),
    PIS               NUMERIC(9,4),
    COFINS            NUMERIC(9,4),
    PERC_ISS          NUMERIC(9,4),
    ALIQ_CRED         NUMERIC(9,4),
    JUROS             NUMERIC(9,4),
    R_IRRF            CHAR(1),
    R_PIS             CHAR(1),
    R_COFINS          CHAR(1),
    R_CSLL            CHAR(1),
    R_ISS             CHAR(1),
    R_INSS            CHAR(1),
    R_OUTROS          CHAR(1),
    P_PIS             NUMERIC(9,4),
    P_COFINS          NUMERIC(9,4),
    P_CSLL            NUMERIC(9,4),
    P_ISS             NUMERIC(9,4),
    P_IRPJ            NUMERIC(9,4),
    NUMCERTIF         VARCHAR(60),
    SENHACERTIF       VARCHAR(60),
    FOREMINORMAL      CHAR(1),
    FOREMICONTIG      CHAR(1),
    FOREMIDPEC        CHAR(1),
    FOREMIFSDA        CHAR(1),
    FOREMISCAN        CHAR(1),
    CAMINHOARQ        VARCHAR(200),
    UFDEST            CHAR(2),
    HOMOLOGA          CHAR(1),
    PRODUCAO          CHAR(1),
    TIPEMINORM        CHAR(1),
    TIPEMICOMPLM      CHAR(1),
    TIPOEMIAJUST      CHAR(1),
    VISUALMENSAG      CHAR(1),
    CNAEEMP           VARCHAR(10),
    CODCIDADE         VARCHAR(7),
    ARQUJPGLOGOMARCA  VARCHAR(200),
    EMAIL             VARCHAR(80),
    IMPRIDESCPROP     CHAR(1),
    IMPRITOTLIQU      CHAR(1),
    MOSTRSTAT         CHAR(1),
    MOSTRPREVIEW      CHAR(1),
    FORMULCONTINUO    CHAR(1),
    TIPOPAGINA        CHAR(1),
    NUMVIAS           INTEGER,
    PRODPORPAGIN      INTEGER,
    MARGINF           NUMERIC(9,2),
    MARGESQ           NUMERIC(9,2),
    ESPESSBORDA       NUMERIC(9,2),
    FONTE             VARCHAR(40),
    MARGSUPERIOR      NUMERIC(9,2),
    MARGDIREITA       NUMERIC(9,2),
    TAMFONTE          INTEGER,
    IMPRDETALHAESPEC  CHAR(1),
    EXIBIRRESCANHOT   CHAR(1),
    EXPANDIRLOGO      CHAR(1),
    CAMINHSALVARQ     VARCHAR(200),
    OBSNOTA           VARCHAR(500),
    HOST              VARCHAR(80),
    SENHA             VARCHAR(60),
    PORTA             INTEGER,
    TIMEOUT           INTEGER,
    CONSTRAINT PK_EMPRESA PRIMARY KEY (CODEMPRESA)
);

/* Invoice series. */
CREATE TABLE SERIE_NF (
    ID_SERIE    INTEGER NOT NULL,
    SERIE       VARCHAR(3),
    CONSTRAINT PK_SERIE_NF PRIMARY KEY (ID_SERIE)
);

/* Banks and the days a bank-collected receivable takes to be credited. */
CREATE TABLE BANCOS (
    ID            INTEGER NOT NULL,
    CODBANCO      VARCHAR(5),
    NOMEBANCO     VARCHAR(50),
    COD_AGEN      VARCHAR(10),
    CONTA         VARCHAR(20),
    DIASCOBRANCA  INTEGER,
    CONSTRAINT PK_BANCOS PRIMARY KEY (ID)
);
CREATE INDEX IDX_BANCOS_CODBANCO ON BANCOS (CODBANCO);

/* ------------------------------------------------------------------ */
/* General registry (customers, suppliers, carriers) and routes         */
/* ------------------------------------------------------------------ */

CREATE TABLE CAD_ROTA (
    ID          INTEGER NOT NULL,
    DESCRICAO   VARCHAR(50),
    ID_VEICULO  INTEGER,
    DESC_LINHA  VARCHAR(50),
    EMBALADO    CHAR(1),
    CONSTRAINT PK_CAD_ROTA PRIMARY KEY (ID)
);

/* TIPO: 'CL' customer, 'FO' supplier, 'TR' carrier.
   ROTA: route number kept as text (see the header). */
CREATE TABLE CADASTRO (
    CODCAD         INTEGER NOT NULL,
    NOME           VARCHAR(80),
    FANTASIA       VARCHAR(60),
    ENDERECO       VARCHAR(80),
    NUMERO         VARCHAR(10),
    ENDCOMPL       VARCHAR(40),
    BAIRRO         VARCHAR(40),
    CIDADE         VARCHAR(40),
    COD_IBGE       VARCHAR(7),
    UF             CHAR(2),
    CEP            VARCHAR(9),
    TELEFONE       VARCHAR(20),
    CELULAR        VARCHAR(20),
    FAX            VARCHAR(20),
    EMAIL          VARCHAR(80),
    WEBSITE        VARCHAR(80),
    CNPJ           VARCHAR(18),
    IE             VARCHAR(20),
    IM             VARCHAR(20),
    DATA           DATE,
    TIPO           VARCHAR(2),
    TP_JUR         CHAR(1),
    ATIVIDADE      VARCHAR(40),
    LIMITE_CRED    NUMERIC(15,2),
    CLASFIC        VARCHAR(10),
    SUFRAMA        VARCHAR(10),
    SIMPLES        CHAR(1),
    NR_INTEG       VARCHAR(10),
    PERC_DESC      NUMERIC(9,2),
    PERC_COMI      NUMERIC(9,2),
    COD_TRANS      INTEGER,
    NOME_TRANS     VARCHAR(80),
    NR_PARCELAS    INTEGER,
    COND_PGTO      VARCHAR(30),
    ATIVO          CHAR(1),
    SEQU_ROTA      INTEGER,
    DIA_SEMA_AC    VARCHAR(10),
    TIPO_FECHAM    VARCHAR(10),
    CFOP           VARCHAR(5),
    ROTA           VARCHAR(10),
    INDFINAL       CHAR(1),
    COD_VEND       INTEGER,
    NOME_VEND      VARCHAR(80),
    TABPRECO       VARCHAR(30),
    ID_TABPRECO    INTEGER,
    FORMUL_NF      VARCHAR(10),
    CODPLCONTA     VARCHAR(5),
    CODCENTROCUST  VARCHAR(5),
    OBS            VARCHAR(500),
    CODEMP         INTEGER,
    NF_PERC        NUMERIC(9,2),
    NOME_CON       VARCHAR(60),
    CONSTRAINT PK_CADASTRO PRIMARY KEY (CODCAD)
);
CREATE INDEX IDX_CADASTRO_NOME ON CADASTRO (NOME);
CREATE INDEX INDEX_CADASTRO_ROTA ON CADASTRO (ROTA);

/* ------------------------------------------------------------------ */
/* Products                                                             */
/* ------------------------------------------------------------------ */

/* TIPO 'GP' marks a product group; other kinds share the table. */
CREATE TABLE GRUPOPROD (
    ID          INTEGER NOT NULL,
    CODIGO      VARCHAR(5),
    NOME        VARCHAR(50),
    PERC_COMI   NUMERIC(15,2),
    TIPO        CHAR(2),
    CONSTRAINT PK_GRUPOPROD PRIMARY KEY (ID)
);

/* TIPO_PROD: 'PR' finished product, 'MP' raw material.
   STATUS: one-character text (see the header). */
CREATE TABLE PRODUTO (
    ID              INTEGER NOT NULL,
    CODIGO          VARCHAR(15) NOT NULL,
    DESCRICAO       VARCHAR(100),
    DESCR_REDUZ     VARCHAR(30),
    COD_BARRA       VARCHAR(20),
    COD_REDUZ       VARCHAR(10),
    COD_ORIGINAL    VARCHAR(20),
    COD_GRUPO       VARCHAR(5),
    TIPO_PROD       CHAR(2),
    UNIDADE         VARCHAR(6),
    ESTOQUE_MIM     NUMERIC(18,2),
    LOCALIZACAO     VARCHAR(30),
    SEQUENCIA       INTEGER,
    OBS             VARCHAR(300),
    PC_CUSTO        NUMERIC(15,4),
    ULT_PCCUSTO     NUMERIC(15,4),
    CUSTO_MEDIO     NUMERIC(15,4),
    PRECO           NUMERIC(15,4),
    PRECO_PROMO     NUMERIC(15,4),
    VALIDADE_PROMO  DATE,
    PRECO_ATACADO   NUMERIC(15,4),
    PERC_DESC       NUMERIC(9,2),
    MARG_CONTR      NUMERIC(9,2),
    COMISSAO        NUMERIC(9,2),
    SALDO           NUMERIC(15,4),
    SALDO_PD        NUMERIC(15,4),
    SALDO_PC        NUMERIC(15,4),
    SALDO_INV       NUMERIC(15,4),
    RESERVA         NUMERIC(15,4),
    REDU7           NUMERIC(9,4),
    REDU12          NUMERIC(9,4),
    REDU18          NUMERIC(9,4),
    NCM             VARCHAR(10),
    CEST            VARCHAR(9),
    ORIGEM          VARCHAR(1),
    TRIB_ICMS       VARCHAR(4),
    CFOP            VARCHAR(5),
    TRIB_ICMS_SAT   VARCHAR(4),
    CFOPSAT         VARCHAR(5),
    TIPO_ALIQ       VARCHAR(2),
    PERC_ICMS       NUMERIC(9,2),
    PERC_SUBS       NUMERIC(9,2),
    IPI             NUMERIC(9,2),
    MOD_PIS         VARCHAR(2),
    MOD_COFINS      VARCHAR(2),
    ALIQ_CRED       NUMERIC(9,2),
    IMPOSTO         NUMERIC(9,2),
    CODANP          VARCHAR(10),
    COD_BENEFICIO   VARCHAR(10),
    MARCA           VARCHAR(30),
    MODELO          VARCHAR(30),
    NR_SERIE        VARCHAR(30),
    PESO_BRUTO      NUMERIC(15,4),
    PESO_LIQ        NUMERIC(15,4),
    VALIDADE        DATE,
    ENCOMENDA       CHAR(1),
    APL_DESC        CHAR(1),
    INTEGRA_ET      CHAR(1),
    RETORNO         CHAR(1),
    NR_INTEG        VARCHAR(10),
    STATUS          VARCHAR(1),
    ATIVO           CHAR(1),
    CONSTRAINT PK_PRODUTO PRIMARY KEY (CODIGO),
    CONSTRAINT UNQ_PRODUTO_ID UNIQUE (ID)
);
CREATE INDEX IDX_PRODUTO_DESCRICAO ON PRODUTO (DESCRICAO);
CREATE INDEX IDX_PRODUTO_COD_BARRA ON PRODUTO (COD_BARRA);
CREATE INDEX IDX_PRODUTO_COD_GRUPO ON PRODUTO (COD_GRUPO);

/* Application notes of a product. */
CREATE TABLE OBSPRO (
    ID          INTEGER NOT NULL,
    COD_PRO     VARCHAR(15),
    OBS         VARCHAR(300),
    CONSTRAINT PK_OBSPRO PRIMARY KEY (ID)
);
CREATE INDEX IDX_OBSPRO_COD_PRO ON OBSPRO (COD_PRO);

/* Manufacturers' references of a product. */
CREATE TABLE FABRICANTES (
    ID          INTEGER NOT NULL,
    ID_PRO      INTEGER,
    COD_PRO     VARCHAR(15),
    NOME_PRO    VARCHAR(100),
    NUMERO      VARCHAR(30),
    MARCA       VARCHAR(30),
    PRECO       NUMERIC(15,2),
    CUSTO       NUMERIC(15,2),
    DATA_CUSTO  DATE,
    DATA_PRECOV DATE,
    SALDO       NUMERIC(15,4),
    RESERVA     NUMERIC(15,4),
    COD_BARRA   VARCHAR(20),
    CONSTRAINT PK_FABRICANTES PRIMARY KEY (ID)
);
CREATE INDEX IDX_FABRICANTES_COD_PRO ON FABRICANTES (COD_PRO);
CREATE INDEX IDX_FABRICANTES_NUMERO ON FABRICANTES (NUMERO);

/* Free-text comment of a product, keyed by the product's NR_INTEG. */
CREATE TABLE COMENTARIOS (
    NR_INTEG    VARCHAR(10) NOT NULL,
    TEXTO       BLOB SUB_TYPE TEXT,
    CONSTRAINT PK_COMENTARIOS PRIMARY KEY (NR_INTEG)
);

/* Minimum stock and storage location per product and company. */
CREATE TABLE CADESTLOJA (
    ID           INTEGER NOT NULL,
    CODIGO       VARCHAR(15),
    ESTOQUE_MIM  NUMERIC(18,2),
    LOCALIZACAO  VARCHAR(30),
    CODEMPRESA   INTEGER,
    CONSTRAINT PK_CADESTLOJA PRIMARY KEY (ID)
);

/* Tax origin data per product code, copied into PRODUTO on demand. */
CREATE TABLE ORIGEM (
    CODIGO         VARCHAR(15) NOT NULL,
    ORIGEM         VARCHAR(1),
    TRIB_ICMS      VARCHAR(4),
    NCM            VARCHAR(10),
    CFOP           VARCHAR(5),
    TRIB_ICMS_SAT  VARCHAR(4),
    CFOPSAT        VARCHAR(5),
    CONSTRAINT PK_ORIGEM PRIMARY KEY (CODIGO)
);

/* ------------------------------------------------------------------ */
/* Pictures                                                             */
/* ------------------------------------------------------------------ */

/* IMG holds the picture as one line of Base64 text, one byte per character.
   SIST: 'PR' product, 'GP' product group, 'CG' general registry.
   TIPO: 'PR' main picture, 'NM' normal picture. */
CREATE TABLE IMG (
    ID          INTEGER NOT NULL,
    CODIGO      VARCHAR(10),
    DESCRICAO   VARCHAR(100),
    TIPO        VARCHAR(2),
    IMG         BLOB SUB_TYPE BINARY,
    SIST        VARCHAR(2),
    CONSTRAINT PK_IMG PRIMARY KEY (ID)
);

/* ------------------------------------------------------------------ */
/* Sales orders, invoices, purchases, receivables and payables          */
/* ------------------------------------------------------------------ */

CREATE TABLE PEDIDO (
    NR_INTEG         VARCHAR(10) NOT NULL,
    NR_PEDIDO        VARCHAR(10),
    STATUS           VARCHAR(2),
    NR_NOTA          VARCHAR(10),
    CODEMPRESA       INTEGER,
    COD_CLI          INTEGER,
    NOM_CLI          VARCHAR(80),
    CNPJ_CLI         VARCHAR(18),
    ENDE_CLI         VARCHAR(80),
    BAIRRO_CLI       VARCHAR(40),
    NUMERO_CLI       VARCHAR(10),
    CID_CLI          VARCHAR(40),
    CEP_CLI          VARCHAR(9),
    UF_CLI           CHAR(2),
    IE_CLI           VARCHAR(20),
    FONE_CLI         VARCHAR(20),
    CEL_CLI          VARCHAR(20),
    FAX_CLI          VARCHAR(20),
    COD_VEND         INTEGER,
    NOME_VEND        VARCHAR(80),
    DATA_EMI         DATE,
    DT_ENTREG        DATE,
    DT_NOTA          DATE,
    DATA_BX          DATE,
    VLR_TOT_PR       NUMERIC(15,2),
    VLR_TOT_SE       NUMERIC(15,2),
    VLR_TOT_NF       NUMERIC(15,2),
    VLR_CUSTO        NUMERIC(15,2),
    VR_CUSTOAD       NUMERIC(15,2),
    VLR_TOTAL        NUMERIC(15,2),
    PERC_DESC        NUMERIC(9,2),
    VLR_DESC         NUMERIC(15,2),
    DESC_FINANCEIRO  NUMERIC(15,2),
    VLR_ACRESS       NUMERIC(15,2),
    VLR_FRETE        NUMERIC(15,2),
    PERC_COMI        NUMERIC(9,2),
    VLR_COMI         NUMERIC(15,2),
    VLR_REC          NUMERIC(15,2),
    VLR_TROCO        NUMERIC(15,2),
    DOC              VARCHAR(20),
    COD_PGTO         INTEGER,
    FORMA_PGTO       VARCHAR(30),
    PRAZO_PGTO       VARCHAR(30),
    CODBANCO         VARCHAR(5),
    CODCCUSTO        VARCHAR(5),
    COD_PLCONTA      VARCHAR(5),
    STATUS_RC        VARCHAR(2),
    STATUS_VD        VARCHAR(2),
    ENTREGA          CHAR(1),
    ENCERRADO        CHAR(1),
    ST_VASILHAME     CHAR(1),
    ST_POSVENDA      CHAR(1),
    NOTSPOS          VARCHAR(200),
    FORMULARIO       VARCHAR(10),
    CFOP             VARCHAR(5),
    TIPO_NF          VARCHAR(2),
    ID_SERIE         INTEGER,
    COD_TRANS        INTEGER,
    QTDE_VOL         INTEGER,
    PRAZO_ENT        VARCHAR(30),
    END_ENT          VARCHAR(80),
    BAIRRO_ENT       VARCHAR(40),
    NUMERO_ENT       VARCHAR(10),
    CID_ENT          VARCHAR(40),
    CEP_ENT          VARCHAR(9),
    UF_ENT           CHAR(2),
    OBS              VARCHAR(500),
    CONSTRAINT PK_PEDIDO PRIMARY KEY (NR_INTEG)
);
CREATE INDEX IDX_PEDIDO_COD_CLI ON PEDIDO (COD_CLI);
CREATE INDEX IDX_PEDIDO_DATA_EMI ON PEDIDO (DATA_EMI);

CREATE TABLE ITENS_PD (
    ID          INTEGER NOT NULL,
    NR_INTEG    VARCHAR(10) NOT NULL,
    ITEM        INTEGER,
    COD_PRO     VARCHAR(15),
    DESCRICAO   VARCHAR(100),
    UNIDADE     VARCHAR(6),
    QTDE        NUMERIC(15,4),
    PC_UNIT     NUMERIC(15,4),
    PC_TOTAL    NUMERIC(15,2),
    PC_CUSTO    NUMERIC(15,4),
    PERC_DESC   NUMERIC(9,2),
    VLR_DESC    NUMERIC(15,2),
    CFOP        VARCHAR(5),
    EMBALADO    CHAR(1),
    APL_DESC    CHAR(1),
    CONSTRAINT PK_ITENS_PD PRIMARY KEY (ID)
);
CREATE INDEX IDX_ITENS_PD_NR_INTEG ON ITENS_PD (NR_INTEG);
CREATE INDEX IDX_ITENS_PD_COD_PRO ON ITENS_PD (COD_PRO);

CREATE TABLE NOTAS (
    NR_INTEG     VARCHAR(10) NOT NULL,
    NR_NOTA      VARCHAR(10),
    TIPO_NF      VARCHAR(2),
    ID_SERIE     INTEGER,
    CODEMPRESA   INTEGER,
    STATUS       VARCHAR(2),
    NR_PEDIDO    VARCHAR(10),
    CODCAD       INTEGER,
    NOME         VARCHAR(80),
    CIDADE       VARCHAR(40),
    COD_IBGE     VARCHAR(7),
    DATA_EMI     DATE,
    DATA_SAIDA   DATE,
    CFOP         VARCHAR(5),
    NAT_OPER     VARCHAR(200),
    E_S          CHAR(1),
    FANTASIA     VARCHAR(60),
    ENDERECO     VARCHAR(80),
    NUMERO       VARCHAR(10),
    ENDCOMPL     VARCHAR(40),
    BAIRRO       VARCHAR(40),
    UF           CHAR(2),
    CEP          VARCHAR(9),
    TELEFONE     VARCHAR(20),
    CNPJ         VARCHAR(18),
    IE           VARCHAR(20),
    IM           VARCHAR(20),
    SUFRAMA      VARCHAR(20),
    INDFINAL     CHAR(1),
    COND_PGTO    VARCHAR(30),
    QTDE_PARC    INTEGER,
    COD_TRANS    INTEGER,
    NOM_TRANS    VARCHAR(80),
    TIPO_FRETE   VARCHAR(20),
    QTDE_VOL     INTEGER,
    VLR_TOT_PR   NUMERIC(15,2),
    VLR_TOT_SE   NUMERIC(15,2),
    VLR_DESC     NUMERIC(15,2),
    VLR_FRETE    NUMERIC(15,2),
    TOT_DESC     NUMERIC(15,2),
    TOT_ACRES    NUMERIC(15,2),
    BASE_ICMS    NUMERIC(15,2),
    VLR_ICMS     NUMERIC(15,2),
    VLR_IPI      NUMERIC(15,2),
    TBASE_SUBS   NUMERIC(15,2),
    TICMS_SUBS   NUMERIC(15,2),
    PESO_LIQ     NUMERIC(15,4),
    PESO_BRU     NUMERIC(15,4),
    VR_PIS       NUMERIC(15,2),
    VR_COFINS    NUMERIC(15,2),
    TOTALICMSFCP   NUMERIC(15,2),
    TOTALICMSDEST  NUMERIC(15,2),
    TOTALICMSREMET NUMERIC(15,2),
    TOTALFCP_ST  NUMERIC(15,4),
    VLR_TOT_NF   NUMERIC(15,2),
    VRDES_FIN    NUMERIC(15,2),
    VLR_LIQ      NUMERIC(15,2),
    DES_SERV1    VARCHAR(100),
    QTDES        NUMERIC(15,4),
    PC_UNITS     NUMERIC(15,4),
    PC_TOTALS    NUMERIC(15,2),
    PERC_ISS     NUMERIC(9,2),
    VLR_ISS      NUMERIC(15,2),
    IRRF_RET     NUMERIC(9,2),
    VLR_IR       NUMERIC(15,2),
    COD_PLCONTA  VARCHAR(5),
    ARQUIVONF    VARCHAR(200),
    OBS          VARCHAR(500),
    CONSTRAINT PK_NOTAS PRIMARY KEY (NR_INTEG)
);
CREATE INDEX IDX_NOTAS_NR_NOTA ON NOTAS (TIPO_NF, NR_NOTA);
/* An invoice number is stored once per type, company and series: a second
   workstation that drew the same number is refused and draws again. Missing
   company or series count as 0; blanks and leading zeros do not count. */
CREATE UNIQUE INDEX UNQ_NOTAS_NUMERO ON NOTAS COMPUTED BY (
    TIPO_NF || '/' || COALESCE(CODEMPRESA, 0) || '/' || COALESCE(ID_SERIE, 0) || '/' ||
    TRIM(LEADING '0' FROM TRIM(NR_NOTA)));
CREATE INDEX IDX_NOTAS_CODCAD ON NOTAS (CODCAD);

/* Electronic transport manifests: STATUS 'AB' while open; DATA_BX the
   date it was closed or cancelled. CUF and CMUN: IBGE codes of the state
   and municipality of loading. */
CREATE TABLE MDF (
    NR_MDF      INTEGER NOT NULL,
    STATUS      VARCHAR(2),
    DATA        DATE,
    CHAVE       VARCHAR(50),
    DATA_BX     DATE,
    CUF         INTEGER,
    CMUN        INTEGER,
    PROTOCOLO   VARCHAR(30),
    CONSTRAINT PK_MDF PRIMARY KEY (NR_MDF)
);

/* Items of an invoice. Amounts keep four decimals where the tax
   arithmetic needs them (quantities, prices, the item total, ST and the
   interstate difference) and two where the invoice prints cents.
   BASE_PROD and BASE_SERV: the item total counted as goods or as services.
   REDUCAO: percentage of the amount that forms the ICMS base (100 = all).
   PERCICMSPART: the destination state's share of the interstate difference.
   APL_DESC: 'S' when the item takes part in a document discount. */
CREATE TABLE ITENS_NF (
    NR_ITENSNF      INTEGER NOT NULL,
    NR_INTEG        VARCHAR(10) NOT NULL,
    ITEM            INTEGER,
    COD_PRO         VARCHAR(15),
    DESCRICAO       VARCHAR(100),
    UNID            VARCHAR(6),
    CLAS_FISC       VARCHAR(10),
    ORIGEM          VARCHAR(1),
    TIPO_ITEM       CHAR(2),
    CFOP            VARCHAR(5),
    TRIB_ICMS       VARCHAR(4),
    MOD_PIS         VARCHAR(2),
    MOD_COFIN       VARCHAR(2),
    CODANP          VARCHAR(10),
    APL_DESC        CHAR(1),
    QTDE            NUMERIC(15,4),
    PC_UNIT         NUMERIC(15,4),
    VLR_DESC        NUMERIC(15,4),
    PC_TOTAL        NUMERIC(15,4),
    VLR_ACRES       NUMERIC(15,2),
    VLR_FRETE       NUMERIC(15,4),
    PERC_IPI        NUMERIC(9,2),
    VLR_IPI         NUMERIC(15,2),
    REDUCAO         NUMERIC(9,2),
    BASE_ICMS       NUMERIC(15,2),
    PERC_ICMS       NUMERIC(9,2),
    VLR_ICMS        NUMERIC(15,2),
    PERC_SUBS       NUMERIC(9,2),
    BASE_SUBS       NUMERIC(15,2),
    ICMS_SUBS       NUMERIC(15,4),
    PERC_ICMS_INT   NUMERIC(9,4),
    PERC_FCP        NUMERIC(9,4),
    PERCICMSDEST    NUMERIC(9,4),
    PERCICMSPART    NUMERIC(9,4),
    VRFCPDEST       NUMERIC(15,4),
    VRICMSPARCDEST  NUMERIC(15,4),
    VRICMSPARCREM   NUMERIC(15,4),
    BASE_PROD       NUMERIC(15,4),
    BASE_SERV       NUMERIC(15,4),
    PESO_LIQ        NUMERIC(15,4),
    PESO_BRU        NUMERIC(15,4),
    VR_PIS          NUMERIC(15,2),
    VR_COF          NUMERIC(15,2),
    CRED_ICMS       NUMERIC(15,2),
    CONSTRAINT PK_ITENS_NF PRIMARY KEY (NR_ITENSNF)
);
CREATE INDEX IDX_ITENS_NF_NR_INTEG ON ITENS_NF (NR_INTEG);

/* One companion row per invoice item (NR_ITENSNF), with the poverty fund
   on ICMS substitution: rate, base and amount. */
CREATE TABLE ITENSNF_AUX (
    ID          INTEGER NOT NULL,
    NR_ITENSNF  INTEGER NOT NULL,
    NR_INTEG    VARCHAR(10) NOT NULL,
    PERFCP_ST   NUMERIC(9,4),
    BCFCP_ST    NUMERIC(15,2),
    VERFCP_ST   NUMERIC(15,4),
    CONSTRAINT PK_ITENSNF_AUX PRIMARY KEY (ID)
);
CREATE INDEX IDX_ITENSNF_AUX_NR_INTEG ON ITENSNF_AUX (NR_INTEG);
CREATE INDEX IDX_ITENSNF_AUX_NR_ITENSNF ON ITENSNF_AUX (NR_ITENSNF);

CREATE TABLE COMPRAS (
    NR_INTEG       VARCHAR(10) NOT NULL,
    ID             INTEGER,
    STATUS         VARCHAR(2),
    NR_NOTA        VARCHAR(10),
    NR_PEDIDO      VARCHAR(10),
    ENTRADA        DATE,
    DATA_EMI       DATE,
    DT_ENTREGA     DATE,
    CFOP           VARCHAR(5),
    COD_CLI        INTEGER,
    NOME           VARCHAR(80),
    CNPJ           VARCHAR(18),
    BASE_ICMS      NUMERIC(15,2),
    VLR_ICMS       NUMERIC(15,2),
    BASE_IPI       NUMERIC(15,2),
    PERC_IPI       NUMERIC(9,2),
    VLR_IPI        NUMERIC(15,2),
    VLR_PIS        NUMERIC(15,2),
    VLR_COFINS     NUMERIC(15,2),
    VLR_TOT_PR     NUMERIC(15,2),
    VLR_TOT_SE     NUMERIC(15,2),
    VLR_FRETE      NUMERIC(15,2),
    VLR_SEGURO     NUMERIC(15,2),
    PERC_DESCONTO  NUMERIC(9,2),
    VLR_DESCONTO   NUMERIC(15,2),
    VLR_TOT_NF     NUMERIC(15,2),
    VLR_LIQ        NUMERIC(15,2),
    COND_PGTO      VARCHAR(30),
    COD_PLCONTA    VARCHAR(5),
    CODCCUSTO      VARCHAR(5),
    INTEGRADO      CHAR(1),
    ARQUIVONF      VARCHAR(200),
    OBS            VARCHAR(500),
    CONSTRAINT PK_COMPRAS PRIMARY KEY (NR_INTEG)
);
CREATE INDEX IDX_COMPRAS_COD_CLI ON COMPRAS (COD_CLI);

/* DATA_LIB and DIASCOBRANCA: credit release date of a bank-collected
   receivable and the collection days used to compute it. */
CREATE TABLE RECEBER (
    NR_INTEG      VARCHAR(10) NOT NULL,
    DOC           VARCHAR(20),
    NR_ORDEM      VARCHAR(10),
    TP_DOC        VARCHAR(3),
    SIGLA_SIS     VARCHAR(3),
    STATUS        VARCHAR(2),
    SITUACAO      VARCHAR(20),
    CODEMPRESA    INTEGER,
    COD_CLI       INTEGER,
    NOME_CLI      VARCHAR(80),
    COD_VEND      INTEGER,
    NOM_VEND      VARCHAR(80),
    DATA_EMI      DATE,
    DATA_VEN      DATE,
    DATA_REC      DATE,
    DATA_LIB      DATE,
    DIASCOBRANCA  INTEGER,
    COD_BANCO     VARCHAR(5),
    NR_BOLETO     VARCHAR(20),
    NR_CHEQUE     VARCHAR(20),
    VALOR         NUMERIC(15,2),
    VALOR_REC     NUMERIC(15,2),
    VALOR_AB      NUMERIC(15,2),
    VALOR_VD      NUMERIC(15,2),
    JUROS         NUMERIC(15,2),
    DESCONTO      NUMERIC(15,2),
    PERCDESCONTO  NUMERIC(9,2),
    DESPESAS      NUMERIC(15,2),
    PERC_COMI     NUMERIC(9,2),
    COMISSAO      NUMERIC(15,2),
    NR_INTVD      VARCHAR(10),
    COD_CAIXA     INTEGER,
    COD_PGTO      INTEGER,
    COD_PLCONTA   VARCHAR(5),
    CODCCUSTO     VARCHAR(5),
    OBS           VARCHAR(200),
    CONSTRAINT PK_RECEBER PRIMARY KEY (NR_INTEG)
);
CREATE INDEX IDX_RECEBER_COD_CLI ON RECEBER (COD_CLI);
CREATE INDEX IDX_RECEBER_DATA_VEN ON RECEBER (DATA_VEN);

CREATE TABLE PAGAR (
    NR_INTEG      VARCHAR(10) NOT NULL,
    DOC           VARCHAR(20),
    NR_ORDEM      VARCHAR(10),
    TP_DOC        VARCHAR(3),
    SIGLA_SIS     VARCHAR(3),
    STATUS        VARCHAR(2),
    CODEMPRESA    INTEGER,
    COD_CLI       INTEGER,
    NOM_CLI       VARCHAR(80),
    DATA_EMI      DATE,
    DATA_VEN      DATE,
    DATA_REC      DATE,
    COD_BANCO     VARCHAR(5),
    BCO_BAIXA     VARCHAR(5),
    NR_CHEQUE     VARCHAR(20),
    VALOR         NUMERIC(15,2),
    VALOR_REC     NUMERIC(15,2),
    VALOR_AB      NUMERIC(15,2),
    JUROS         NUMERIC(15,2),
    DESCONTOS     NUMERIC(15,2),
    NR_INTVD      VARCHAR(10),
    COD_PGTO      INTEGER,
    COD_PLCONTA   VARCHAR(5),
    CODCCUSTO     VARCHAR(5),
    CHECK_BOLETO  CHAR(1),
    OBS           VARCHAR(200),
    OBS_REC       VARCHAR(200),
    CONSTRAINT PK_PAGAR PRIMARY KEY (NR_INTEG)
);
CREATE INDEX IDX_PAGAR_COD_CLI ON PAGAR (COD_CLI);

/* ------------------------------------------------------------------ */
/* Rules module: invoice links, payment terms, stock entries            */
/* ------------------------------------------------------------------ */

/* Orders merged into an invoice. */
CREATE TABLE NOTASAUX (
    NR_NOTA     VARCHAR(10) NOT NULL,
    NR_PEDIDO   VARCHAR(10) NOT NULL,
    NR_INTEG    VARCHAR(10),
    CONSTRAINT PK_NOTASAUX PRIMARY KEY (NR_NOTA, NR_PEDIDO)
);

/* Instalments of a document's payment terms. */
CREATE TABLE CONDI_PGTO (
    ID          INTEGER NOT NULL,
    NR_INTEG    VARCHAR(10) NOT NULL,
    PARCELA     INTEGER,
    DIAS        INTEGER,
    DATA_VEN    DATE,
    VALOR       NUMERIC(15,2),
    COD_PGTO    INTEGER,
    CONSTRAINT PK_CONDI_PGTO PRIMARY KEY (ID)
);
CREATE INDEX IDX_CONDI_PGTO_NR_INTEG ON CONDI_PGTO (NR_INTEG);

/* Stock entries; TIPO_LAN 'PR' marks production. */
CREATE TABLE ESTOQUE (
    ID          INTEGER NOT NULL,
    TIPO_LAN    VARCHAR(2),
    ITEM        INTEGER,
    COD_SETOR   INTEGER,
    COD_FUNC    INTEGER,
    COD_PRO     VARCHAR(15),
    DESC_PROD   VARCHAR(100),
    QTDE        NUMERIC(15,4),
    QTDE_E      NUMERIC(15,4),
    QTDE_S      NUMERIC(15,4),
    DATA_EMI    DATE,
    STATUS      VARCHAR(2),
    UNIDADE     VARCHAR(6),
    PERIODO     VARCHAR(7),
    NR_INTEG    VARCHAR(10),
    E_S         CHAR(1),
    DOCUMENTO   VARCHAR(20),
    DT_PRODUCAO DATE,
    SIGLA_SIS   VARCHAR(3),
    COD_CLI     INTEGER,
    COD_FAB     VARCHAR(30),
    PC_UNIT     NUMERIC(15,4),
    PC_TOTAL    NUMERIC(15,2),
    PC_VENDA    NUMERIC(15,4),
    OBS         VARCHAR(200),
    CONSTRAINT PK_ESTOQUE PRIMARY KEY (ID)
);
CREATE INDEX IDX_ESTOQUE_DOCUMENTO ON ESTOQUE (DOCUMENTO);
CREATE INDEX IDX_ESTOQUE_COD_PRO ON ESTOQUE (COD_PRO, DATA_EMI);

/* Stores an order's totals from its items: VLR_TOT_PR is the sum of the
   items, VLR_TOT_NF adds services, surcharge and freight and takes off the
   discount. Answers the items' sum. */
SET TERM ^ ;
CREATE OR ALTER PROCEDURE TOTAL_PEDIDO (VNRINTEG VARCHAR(10))
RETURNS (VPCTOTAL NUMERIC(12,2))
AS
DECLARE VARIABLE PRODUTOS NUMERIC(18,2);
BEGIN
    SELECT COALESCE(SUM(PC_TOTAL), 0) FROM ITENS_PD WHERE NR_INTEG = :VNRINTEG INTO :PRODUTOS;
    UPDATE PEDIDO
       SET VLR_TOT_PR = :PRODUTOS,
           VLR_TOT_NF = :PRODUTOS + COALESCE(VLR_TOT_SE, 0) + COALESCE(VLR_ACRESS, 0) + COALESCE(VLR_FRETE, 0)
                        - COALESCE(VLR_DESC, 0)
     WHERE NR_INTEG = :VNRINTEG;
    VPCTOTAL = PRODUTOS;
END^
SET TERM ; ^

/* ------------------------------------------------------------------ */
/* Suppliers' codes, sale units and municipalities                      */
/* ------------------------------------------------------------------ */

/* A supplier's own code for one of our products. */
CREATE TABLE PRODUTOFORN (
    ID                  INTEGER NOT NULL,
    CODFORNECEDOR       INTEGER,
    CODPRODUTOFORN      VARCHAR(20),
    CODIGONOSSOPRODUTO  VARCHAR(10),
    COD_BARRA           VARCHAR(13),
    CONSTRAINT PK_PRODUTOFORN PRIMARY KEY (ID)
);

/* The suppliers of a product. */
CREATE TABLE FORN_PRODUTOS (
    ID          INTEGER NOT NULL,
    COD_PRO     VARCHAR(15),
    COD_FORN    INTEGER,
    CONSTRAINT PK_FORN_PRODUTOS PRIMARY KEY (ID)
);

/* The units a product is sold in, with the quantity each holds. */
CREATE TABLE UNVENDA (
    ID          INTEGER NOT NULL,
    COD_PRO     VARCHAR(15),
    SIGLA       VARCHAR(6),
    DESCRICAO   VARCHAR(50),
    QTDE        NUMERIC(18,4),
    CONSTRAINT PK_UNVENDA PRIMARY KEY (ID)
);

/* CEST codes (items under ICMS substitution) with their NCM code. */
CREATE TABLE TAB_CEST (
    CEST        VARCHAR(9) NOT NULL,
    NCM         VARCHAR(10),
    DESCRICAO   VARCHAR(1000),
    CONSTRAINT PK_TAB_CEST PRIMARY KEY (CEST)
);

/* Further data of a product kept apart from its record. */
CREATE TABLE PROD_AUX (
    ID          INTEGER NOT NULL,
    COD_PRO     VARCHAR(15),
    DADOS       VARCHAR(200),
    CONSTRAINT PK_PROD_AUX PRIMARY KEY (ID)
);

/* A supplier's product codes, with our product (joined by COD_PRO). */
CREATE TABLE TABPRODFORN (
    ID          INTEGER NOT NULL,
    COD_CLI     INTEGER,
    COD_PRO     VARCHAR(15),
    COD_FORN    VARCHAR(20),
    CONSTRAINT PK_TABPRODFORN PRIMARY KEY (ID)
);

/* Models of a brand. */
CREATE TABLE MODELOS (
    ID          INTEGER NOT NULL,
    ID_MARCA    INTEGER,
    DESCRICAO   VARCHAR(50),
    CONSTRAINT PK_MODELOS PRIMARY KEY (ID)
);

/* Further data of a registry entry kept apart from its record. */
CREATE TABLE CADASTRO_AUX (
    ID          INTEGER NOT NULL,
    CODCAD      INTEGER,
    DADOS       VARCHAR(200),
    CONSTRAINT PK_CADASTRO_AUX PRIMARY KEY (ID)
);

/* Municipalities with their IBGE code. */
CREATE TABLE CIDADES (
    ID          INTEGER NOT NULL,
    COD_IBGE    VARCHAR(7),
    CIDADE      VARCHAR(50),
    UF          VARCHAR(2),
    CONSTRAINT PK_CIDADES PRIMARY KEY (ID)
);

/* ------------------------------------------------------------------ */
/* Price tables, customer prices, brands, packagings                    */
/* ------------------------------------------------------------------ */

/* One row per product of a price table; ID_TABPRECO and NOME_TAB name the
   table, repeated on each of its rows. PC_OFERTA: offer price. */
CREATE TABLE PRECOPROD (
    ID           INTEGER NOT NULL,
    ID_TABPRECO  INTEGER,
    NOME_TAB     VARCHAR(30),
    COD_PRO      VARCHAR(15),
    PRECO        NUMERIC(15,4),
    PC_OFERTA    NUMERIC(18,4),
    EMBALADO     CHAR(1),
    SEQUENCIA    INTEGER,
    CONSTRAINT PK_PRECOPROD PRIMARY KEY (ID)
);
CREATE INDEX IDX_PRECOPROD_TABELA ON PRECOPROD (ID_TABPRECO, COD_PRO);

/* A customer's own price for a product. */
CREATE TABLE PRODCLIENTE (
    ID           INTEGER NOT NULL,
    COD_CLIENTE  INTEGER,
    ID_PROD      INTEGER,
    COD_PROD     VARCHAR(15),
    NOME_PROD    VARCHAR(100),
    PRECO_PROD   NUMERIC(15,4),
    PRECO_CLI    NUMERIC(15,2),
    COD_FAB      VARCHAR(30),
    EMBALADO     CHAR(1),
    ATIVO        CHAR(1),
    CONSTRAINT PK_PRODCLIENTE PRIMARY KEY (ID)
);
CREATE INDEX IDX_PRODCLIENTE_CLIENTE ON PRODCLIENTE (COD_CLIENTE, COD_PROD);

/* Brands; id 0 is the suite's "no brand" row. */
CREATE TABLE MARCAS (
    ID          INTEGER NOT NULL,
    DESCRICAO   VARCHAR(50),
    CONSTRAINT PK_MARCAS PRIMARY KEY (ID)
);

CREATE TABLE EMBALAGENS (
    CODIGO      VARCHAR(10) NOT NULL,
    DESCRICAO   VARCHAR(50),
    CONSTRAINT PK_EMBALAGENS PRIMARY KEY (CODIGO)
);

/* ------------------------------------------------------------------ */
/* Services                                                             */
/* ------------------------------------------------------------------ */

CREATE TABLE GRUPOSERV (
    ID          INTEGER NOT NULL,
    CODIGO      VARCHAR(5),
    NOME        VARCHAR(50),
    PERC_COMI   NUMERIC(15,2),
    CONSTRAINT PK_GRUPOSERV PRIMARY KEY (ID)
);

/* The municipal service list (LC 116). */
CREATE TABLE LISTASERV (
    ID          INTEGER NOT NULL,
    CODIGO      VARCHAR(10),
    DESCRICAO   VARCHAR(250),
    CONSTRAINT PK_LISTASERV PRIMARY KEY (ID)
);

CREATE TABLE ORDEMSERVICO (
    NR_INTEG     VARCHAR(10) NOT NULL,
    NR_PEDIDO    VARCHAR(10),
    STATUS       VARCHAR(2),
    DATA_EMI     DATE,
    COD_CLI      INTEGER,
    VLR_TOT_NF   NUMERIC(15,2),
    OBS          VARCHAR(500),
    CONSTRAINT PK_ORDEMSERVICO PRIMARY KEY (NR_INTEG)
);
CREATE INDEX IDX_ORDEMSERVICO_DATA_EMI ON ORDEMSERVICO (DATA_EMI);

/* ------------------------------------------------------------------ */
/* Registry companions: contacts, contracts, documents, expenses,        */
/* segments, districts, vehicles                                        */
/* ------------------------------------------------------------------ */

CREATE TABLE CONTATO (
    CODCONTATO  INTEGER NOT NULL,
    NOME        VARCHAR(60),
    NOMECAD     VARCHAR(80),
    CODCAD      INTEGER,
    FONE        VARCHAR(20),
    CEL         VARCHAR(20),
    EMAIL       VARCHAR(80),
    DATA        DATE,
    DATANASC    DATE,
    CARGO       VARCHAR(40),
    SETOR       VARCHAR(40),
    CONSTRAINT PK_CONTATO PRIMARY KEY (CODCONTATO)
);
CREATE INDEX IDX_CONTATO_CODCAD ON CONTATO (CODCAD);

/* MES_VCTO: day of the month the contract falls due. */
CREATE TABLE CONTRATO (
    IDCONTRATO   INTEGER NOT NULL,
    CODCAD       INTEGER,
    ATIVO        CHAR(1),
    CONTRATO     VARCHAR(60),
    MES_VCTO     INTEGER,
    VR_CONTRATO  NUMERIC(15,2),
    DT_CONTRATO  DATE,
    OBS          VARCHAR(500),
    CONSTRAINT PK_CONTRATO PRIMARY KEY (IDCONTRATO)
);
CREATE INDEX IDX_CONTRATO_CODCAD ON CONTRATO (CODCAD);

/* Documents kept for a registry entry; LINK is where the file lies. */
CREATE TABLE CENTRALDOC (
    ID          INTEGER NOT NULL,
    CODCLI      INTEGER,
    DESCRICAO   VARCHAR(100),
    CATEGORIA   VARCHAR(30),
    DATA        DATE,
    LINK        VARCHAR(300),
    ST_EMAIL    CHAR(1),
    DATA_EMAIL  DATE,
    HORA_EMAIL  TIME,
    CONSTRAINT PK_CENTRALDOC PRIMARY KEY (ID)
);
CREATE INDEX IDX_CENTRALDOC_CODCLI ON CENTRALDOC (CODCLI);

CREATE TABLE CONTRDESPESAS (
    ID_DESP        INTEGER NOT NULL,
    CODCLI         INTEGER,
    DATA           DATE,
    CONTABILIDADE  NUMERIC(15,2),
    RH             NUMERIC(15,2),
    INFORMATICA    NUMERIC(15,2),
    OUTROS         NUMERIC(15,2),
    VALOR          NUMERIC(15,2),
    SOLICITANTE    VARCHAR(60),
    RESPONSAVEL    VARCHAR(60),
    CONSTRAINT PK_CONTRDESPESAS PRIMARY KEY (ID_DESP)
);
CREATE INDEX IDX_CONTRDESPESAS_CODCLI ON CONTRDESPESAS (CODCLI);

CREATE TABLE SEGMENTO_CAD (
    ID            INTEGER NOT NULL,
    COD_SEGMENTO  VARCHAR(10),
    DESCRICAO     VARCHAR(50),
    CONSTRAINT PK_SEGMENTO_CAD PRIMARY KEY (ID)
);

/* Districts with their delivery rate. */
CREATE TABLE BAIRROS (
    IDBAIRRO    INTEGER NOT NULL,
    BAIRRO      VARCHAR(40),
    CIDADE      VARCHAR(40),
    CEP         VARCHAR(9),
    UF          CHAR(2),
    VALOR_A     NUMERIC(15,2),
    TAXA_A      NUMERIC(15,2),
    CONSTRAINT PK_BAIRROS PRIMARY KEY (IDBAIRRO)
);

CREATE TABLE VEICULOS (
    ID              INTEGER NOT NULL,
    COD_CLI         INTEGER,
    NOME_CLI        VARCHAR(80),
    PLACA           VARCHAR(8),
    ANO_FABR        VARCHAR(4),
    ANO_MOD         VARCHAR(4),
    MODELO          VARCHAR(30),
    COR             VARCHAR(20),
    MOTORISTA       VARCHAR(60),
    MARCA           VARCHAR(30),
    OBS             VARCHAR(200),
    CHASSIS         VARCHAR(30),
    CATEGORIA       VARCHAR(20),
    KM              INTEGER,
    NOME_SEGURO     VARCHAR(60),
    NOM_CORRETORA   VARCHAR(60),
    FONE_CORRETORA  VARCHAR(20),
    NR_APOLICE      VARCHAR(30),
    DT_VIGEN        DATE,
    CONSTRAINT PK_VEICULOS PRIMARY KEY (ID)
);

/* ------------------------------------------------------------------ */
/* Cash book, cost centres, purchase orders, transport manifests,       */
/* parameter table                                                      */
/* ------------------------------------------------------------------ */

CREATE TABLE CAIXA (
    ID           INTEGER NOT NULL,
    DATA         DATE,
    HORA         TIME,
    ENTRADA      NUMERIC(15,2),
    SAIDA        NUMERIC(15,2),
    SALDO        NUMERIC(15,2),
    MOTIVO       VARCHAR(100),
    NR_INTEG     VARCHAR(10),
    COD_PLCONTA  VARCHAR(5),
    COD_CAIXA    INTEGER,
    COD_OPER     INTEGER,
    COD_PGTO     INTEGER,
    STATUS       VARCHAR(2),
    CODCCUSTO    VARCHAR(5),
    CODEMPRESA   INTEGER,
    CONSTRAINT PK_CAIXA PRIMARY KEY (ID)
);

CREATE TABLE CENTROCUSTO (
    ID          INTEGER NOT NULL,
    CODCCUSTO   VARCHAR(5),
    NOMCCUSTO   VARCHAR(50),
    ENDERECO    VARCHAR(80),
    NUMERO      VARCHAR(10),
    BAIRRO      VARCHAR(40),
    CIDADE      VARCHAR(40),
    UF          CHAR(2),
    CEP         VARCHAR(9),
    TELEFONE    VARCHAR(20),
    FAX         VARCHAR(20),
    EMAIL       VARCHAR(80),
    GERENTE     VARCHAR(60),
    CONSTRAINT PK_CENTROCUSTO PRIMARY KEY (ID)
);

CREATE TABLE PEDIDOSCOMPRA (
    NR_INTEG      VARCHAR(10) NOT NULL,
    NR_PEDIDO     VARCHAR(10),
    STATUS        VARCHAR(2),
    STATUS_RC     VARCHAR(2),
    COD_CLI       INTEGER,
    DATA_EMI      DATE,
    DT_BAIXA      DATE,
    VLR_TOT_PR    NUMERIC(15,2),
    VLR_DESCONTO  NUMERIC(15,2),
    VLR_TOT_NF    NUMERIC(15,2),
    CONSTRAINT PK_PEDIDOSCOMPRA PRIMARY KEY (NR_INTEG)
);

/* The suite's free parameter table: codes (CODIGO) grouped by a key (CHAVE). */
CREATE TABLE PARAMETROS (
    ID          INTEGER NOT NULL,
    CHAVE       VARCHAR(30),
    CODIGO      VARCHAR(10),
    DESCRICAO   VARCHAR(200),
    CONSTRAINT PK_PARAMETROS PRIMARY KEY (ID)
);
CREATE INDEX IDX_PARAMETROS_CHAVE ON PARAMETROS (CHAVE, CODIGO);

/* ------------------------------------------------------------------ */
/* Search tables of the suite's other screens                           */
/* ------------------------------------------------------------------ */

/* Customer credit: entries (E_S 'E') and exits ('S'). */
CREATE TABLE CREDITO (
    ID          INTEGER NOT NULL,
    COD_CLI     INTEGER,
    DATA        DATE,
    VALOR       NUMERIC(15,2),
    NR_INTEG    VARCHAR(10),
    E_S         CHAR(1),
    NR_PEDIDO   VARCHAR(10),
    CONSTRAINT PK_CREDITO PRIMARY KEY (ID)
);
CREATE INDEX IDX_CREDITO_COD_CLI ON CREDITO (COD_CLI);

/* Product shortage requests; STATUS 'AB' open. */
CREATE TABLE FALTA (
    NR_REQ      INTEGER NOT NULL,
    HORA        TIME,
    DATA_EMI    DATE,
    DATA_ENTRE  DATE,
    COD_PRO     VARCHAR(15),
    COD_FABR    VARCHAR(30),
    UNID        VARCHAR(6),
    QTDE        NUMERIC(15,4),
    PC_CUSTO    NUMERIC(15,4),
    STATUS      VARCHAR(2),
    NR_INTIT    VARCHAR(10),
    NR_INTEG    VARCHAR(10),
    OBS         VARCHAR(200),
    CONSTRAINT PK_FALTA PRIMARY KEY (NR_REQ)
);
CREATE INDEX IDX_FALTA_COD_PRO ON FALTA (COD_PRO);

/* Items of a purchase (COMPRAS); PC_VENDA: the sale price when bought. */
CREATE TABLE ITENS_CP (
    ID          INTEGER NOT NULL,
    NR_INTEG    VARCHAR(10) NOT NULL,
    ITEM        INTEGER,
    COD_PRO     VARCHAR(15),
    DESCRICAO   VARCHAR(100),
    UNIDADE     VARCHAR(6),
    QTDE        NUMERIC(15,4),
    PC_UNIT     NUMERIC(15,4),
    PC_TOTAL    NUMERIC(15,2),
    PC_VENDA    NUMERIC(15,4),
    CFOP        VARCHAR(5),
    CONSTRAINT PK_ITENS_CP PRIMARY KEY (ID)
);
CREATE INDEX IDX_ITENS_CP_NR_INTEG ON ITENS_CP (NR_INTEG);
CREATE INDEX IDX_ITENS_CP_COD_PRO ON ITENS_CP (COD_PRO);

/* Raw materials of a product (production sheet). */
CREATE TABLE MP_PROD (
    ID          INTEGER NOT NULL,
    COD_PRO     VARCHAR(15),
    COD_MP      VARCHAR(15),
    DESCR_MP    VARCHAR(100),
    QTDE        NUMERIC(18,6),
    UNID        VARCHAR(6),
    DIVISOR     NUMERIC(15,4),
    TIPO_PROD   CHAR(2),
    CUSTO       NUMERIC(15,4),
    TIPO        CHAR(1),
    INT_ET      CHAR(1),
    CONSTRAINT PK_MP_PROD PRIMARY KEY (ID)
);
CREATE INDEX IDX_MP_PROD_COD_PRO ON MP_PROD (COD_PRO);

/* Products sold together with a product (CODIGO). */
CREATE TABLE CONJUGADOS (
    ID          INTEGER NOT NULL,
    CODIGO      VARCHAR(15),
    COD_CONJ    VARCHAR(15),
    DESCRICAO   VARCHAR(100),
    QTDE        NUMERIC(15,4),
    CONSTRAINT PK_CONJUGADOS PRIMARY KEY (ID)
);
CREATE INDEX IDX_CONJUGADOS_CODIGO ON CONJUGADOS (CODIGO);

/* System log. */
CREATE TABLE TABLOG (
    ID          INTEGER NOT NULL,
    NR_INTEG    VARCHAR(10),
    DATA        DATE,
    HORA        TIME,
    USUARIO     VARCHAR(15),
    TPOPER      VARCHAR(10),
    OBS         BLOB SUB_TYPE TEXT,
    IDENTIFIC   VARCHAR(30),
    SIGLA       VARCHAR(3),
    CONSTRAINT PK_TABLOG PRIMARY KEY (ID)
);
CREATE INDEX IDX_TABLOG_NR_INTEG ON TABLOG (NR_INTEG);

/* Observation texts printed on invoices. */
CREATE TABLE OBS_NF (
    ID          INTEGER NOT NULL,
    DADOS       VARCHAR(60),
    MSG         BLOB SUB_TYPE TEXT,
    CONSTRAINT PK_OBS_NF PRIMARY KEY (ID)
);

/* Fiscal operation codes; TRIB_ICMS: the ICMS situation they imply. */
CREATE TABLE CFOP (
    CODIGO      VARCHAR(5) NOT NULL,
    DESCRICAO   VARCHAR(200),
    TRIB_ICMS   VARCHAR(4),
    CONSTRAINT PK_CFOP PRIMARY KEY (CODIGO)
);

/* ICMS rates per state. */
CREATE TABLE ICMS (
    ID          INTEGER NOT NULL,
    UF          CHAR(2),
    ICMS_EMIS   NUMERIC(9,2),
    ICMS_INT    NUMERIC(9,2),
    IVA         NUMERIC(9,4),
    FCP         NUMERIC(9,2),
    CONSTRAINT PK_ICMS PRIMARY KEY (ID)
);
CREATE INDEX IDX_ICMS_UF ON ICMS (UF);

/* ICMS substitution rates of a product per state. */
CREATE TABLE TABSUBS (
    ID          INTEGER NOT NULL,
    COD_PRO     VARCHAR(15),
    UF          CHAR(2),
    IVA         NUMERIC(9,4),
    ALIQ_INT    NUMERIC(9,2),
    PRECOMAX    NUMERIC(15,4),
    CONSTRAINT PK_TABSUBS PRIMARY KEY (ID)
);
CREATE INDEX IDX_TABSUBS_COD_PRO ON TABSUBS (COD_PRO);

/* Customer classes. */
CREATE TABLE CLASCLI (
    ID          INTEGER NOT NULL,
    DESCRICAO   VARCHAR(50),
    CONSTRAINT PK_CLASCLI PRIMARY KEY (ID)
);

/* Registry groups and company sectors. */
CREATE TABLE GRUPOCAD (
    ID          INTEGER NOT NULL,
    CODIGO      VARCHAR(5),
    NOME        VARCHAR(50),
    CONSTRAINT PK_GRUPOCAD PRIMARY KEY (ID)
);

CREATE TABLE SETOR (
    ID          INTEGER NOT NULL,
    DESCRICAO   VARCHAR(50),
    CONSTRAINT PK_SETOR PRIMARY KEY (ID)
);

CREATE TABLE SERVICO (
    CODIGO      VARCHAR(10) NOT NULL,
    DESCRICAO   VARCHAR(100),
    COD_GRUPO   VARCHAR(5),
    COD_LISTA   VARCHAR(10),
    PRECO       NUMERIC(15,2),
    PERC_ISS    NUMERIC(9,2),
    CONSTRAINT PK_SERVICO PRIMARY KEY (CODIGO)
);

/* Delivery addresses of a registry entry. */
CREATE TABLE ENDERECOS (
    ID          INTEGER NOT NULL,
    CODCAD      INTEGER,
    ENDERECO    VARCHAR(80),
    NUMERO      VARCHAR(10),
    ENDCOMPL    VARCHAR(40),
    BAIRRO      VARCHAR(40),
    CIDADE      VARCHAR(40),
    UF          CHAR(2),
    CEP         VARCHAR(9),
    CONSTRAINT PK_ENDERECOS PRIMARY KEY (ID)
);
CREATE INDEX IDX_ENDERECOS_CODCAD ON ENDERECOS (CODCAD);

/* Quotes (orders not yet confirmed). */
CREATE TABLE ORCAMENTO (
    NR_INTEG    VARCHAR(10) NOT NULL,
    NR_PEDIDO   VARCHAR(10),
    STATUS      VARCHAR(2),
    COD_CLI     INTEGER,
    NOM_CLI     VARCHAR(80),
    COD_VEND    INTEGER,
    DATA_EMI    DATE,
    VLR_TOT_PR  NUMERIC(15,2),
    VLR_DESC    NUMERIC(15,2),
    VLR_TOT_NF  NUMERIC(15,2),
    OBS         VARCHAR(500),
    CONSTRAINT PK_ORCAMENTO PRIMARY KEY (NR_INTEG)
);

/* Monthly fixed costs. */
CREATE TABLE CUSTOFIXO (
    CODIGO      INTEGER NOT NULL,
    DESCRICAO   VARCHAR(50),
    VALOR       NUMERIC(15,2),
    CONSTRAINT PK_CUSTOFIXO PRIMARY KEY (CODIGO)
);

/* The packagings a product is sold in. */
CREATE TABLE EMBALAGENSPROD (
    CODIGO      INTEGER NOT NULL,
    COD_PRO     VARCHAR(15),
    COD_EMB     VARCHAR(10),
    QTDE        NUMERIC(15,4),
    CONSTRAINT PK_EMBALAGENSPROD PRIMARY KEY (CODIGO)
);
CREATE INDEX IDX_EMBALAGENSPROD_COD_PRO ON EMBALAGENSPROD (COD_PRO);

CREATE TABLE FORMAPGTO (
    COD_PGTO    INTEGER NOT NULL,
    DESCRICAO   VARCHAR(50),
    TIPO        VARCHAR(3),
    PARCELAS    INTEGER,
    CONSTRAINT PK_FORMAPGTO PRIMARY KEY (COD_PGTO)
);

/* Pictures attached to a document (NR_INTEG). */
CREATE TABLE CADIMAGENS (
    ID          INTEGER NOT NULL,
    NR_INTEG    VARCHAR(10),
    DESCRICAO   VARCHAR(100),
    IMAGEM      BLOB SUB_TYPE BINARY,
    CONSTRAINT PK_CADIMAGENS PRIMARY KEY (ID)
);
CREATE INDEX IDX_CADIMAGENS_NR_INTEG ON CADIMAGENS (NR_INTEG);

/* ------------------------------------------------------------------ */
/* Numbers handed out by the database                                   */
/* ------------------------------------------------------------------ */

/* Integration numbers continue after the demo's counter; a sequence never
   hands out the same number twice, whatever the number of workstations. */
CREATE SEQUENCE SEQ_NR_INTEG START WITH 1000;
/* Invoice item numbers (and their companion rows' ids) continue after the demo's. */
CREATE SEQUENCE SEQ_NR_ITENSNF START WITH 100;

SET TERM ^ ;
CREATE OR ALTER PROCEDURE CRIANRINTEG
RETURNS (VNRINTEG INTEGER)
AS
BEGIN
    VNRINTEG = NEXT VALUE FOR SEQ_NR_INTEG;
END^

CREATE OR ALTER PROCEDURE CRIANRITENSNF
RETURNS (VNRITENSNF INTEGER)
AS
BEGIN
    VNRITENSNF = NEXT VALUE FOR SEQ_NR_ITENSNF;
END^
SET TERM ; ^

/* ------------------------------------------------------------------ */
/* Reports: returns, cash book, settlements, account plan, support,     */
/* data dictionary, protocols, courier services                         */
/* ------------------------------------------------------------------ */

/* QNTDE_A: the quantity the customer ordered (QTDE is what was delivered). */
ALTER TABLE ITENS_PD ADD QNTDE_A NUMERIC(15,4);
/* VR_ACRESCIMO: surcharge of the order; MECANICO: who did the service. */
ALTER TABLE PEDIDO ADD VR_ACRESCIMO NUMERIC(15,2), ADD MECANICO VARCHAR(60);

/* Goods a customer gave back. */
CREATE TABLE DEVOLUCAO (
    NR_INTEG    VARCHAR(10) NOT NULL,
    NR_PEDIDO   VARCHAR(10),
    COD_CLI     INTEGER,
    DATA        DATE,
    VLR_TOTAL   NUMERIC(15,2),
    MOTIVO      VARCHAR(100),
    CONSTRAINT PK_DEVOLUCAO PRIMARY KEY (NR_INTEG)
);
CREATE INDEX IDX_DEVOLUCAO_DATA ON DEVOLUCAO (DATA);
CREATE INDEX IDX_DEVOLUCAO_COD_CLI ON DEVOLUCAO (COD_CLI);

CREATE TABLE ITENS_DV (
    ID          INTEGER NOT NULL,
    NR_INTEG    VARCHAR(10) NOT NULL,
    COD_PRO     VARCHAR(15),
    DESCRICAO   VARCHAR(100),
    QTDE        NUMERIC(15,4),
    PC_UNIT     NUMERIC(15,4),
    PC_TOTAL    NUMERIC(15,2),
    CONSTRAINT PK_ITENS_DV PRIMARY KEY (ID)
);
CREATE INDEX IDX_ITENS_DV_NR_INTEG ON ITENS_DV (NR_INTEG);

/* Settlements of a payable (PAGAR.NR_INTEG). */
CREATE TABLE BAIXAS (
    ID          INTEGER NOT NULL,
    NR_INTEG    VARCHAR(10),
    DATA        DATE,
    VALOR       NUMERIC(15,2),
    JUROS       NUMERIC(15,2),
    DESCONTO    NUMERIC(15,2),
    COD_PGTO    INTEGER,
    OBS         VARCHAR(200),
    CONSTRAINT PK_BAIXAS PRIMARY KEY (ID)
);
CREATE INDEX IDX_BAIXAS_NR_INTEG ON BAIXAS (NR_INTEG);

/* The account plan; TIPO 'R' revenue, 'D' expense. */
CREATE TABLE PLANOCONTAS (
    ID          INTEGER NOT NULL,
    CODPLCONTA  VARCHAR(5),
    DESCRICAO   VARCHAR(60),
    TIPO        CHAR(1),
    CONSTRAINT PK_PLANOCONTAS PRIMARY KEY (ID)
);

/* Support calls of a registry entry. */
CREATE TABLE SUPORTE (
    ID           INTEGER NOT NULL,
    CODCAD       INTEGER,
    DATA         DATE,
    HORA         TIME,
    SOLICITANTE  VARCHAR(60),
    ATENDENTE    VARCHAR(60),
    DESCRICAO    VARCHAR(500),
    STATUS       VARCHAR(2),
    CONSTRAINT PK_SUPORTE PRIMARY KEY (ID)
);

/* The data dictionary printed for the technicians. */
CREATE TABLE ARQUIVOS (
    ID          INTEGER NOT NULL,
    TABELA      VARCHAR(31),
    CAMPO       VARCHAR(31),
    TIPO        VARCHAR(20),
    TAMANHO     INTEGER,
    DESCRICAO   VARCHAR(100),
    CONSTRAINT PK_ARQUIVOS PRIMARY KEY (ID)
);

/* Documents handed to a registry entry against signature. */
CREATE TABLE PROTOCOLO (
    ID          INTEGER NOT NULL,
    CODCAD      INTEGER,
    DATA        DATE,
    DOCUMENTO   VARCHAR(60),
    DESCRICAO   VARCHAR(200),
    RECEBEDOR   VARCHAR(60),
    CONSTRAINT PK_PROTOCOLO PRIMARY KEY (ID)
);

/* Courier (motoboy) services. */
CREATE TABLE MOVSERVICO (
    ID          INTEGER NOT NULL,
    DATA        DATE,
    COD_CLI     INTEGER,
    MOTOBOY     VARCHAR(60),
    SERVICO     VARCHAR(100),
    VALOR       NUMERIC(15,2),
    STATUS      VARCHAR(2),
    CONSTRAINT PK_MOVSERVICO PRIMARY KEY (ID)
);

/* ------------------------------------------------------------------ */
/* Views                                                                */
/* ------------------------------------------------------------------ */

/* Ordered quantities per product, day, packing, company, sequence, order
   status and delivery route. D.ROTA is still text here; the engine converts
   it to a number to compare it with E.ID. The route adjustment drops this
   view and creates it again over the integer column. */
CREATE OR ALTER VIEW VWTOTAIS2(  COD_PRO, DESCRICAO, QTDE, DATA_EMI, EMBALADO, CODEMPRESA, SEQUENCIA, STATUS, COD_ROTA, ROTA)AS select a.cod_pro,a.descricao,sum(a.qtde),b.data_emi,a.embalado,b.codempresa,c.sequencia,b.status ,e.id as COD_ROTA, e.descricao as rota from itens_pd a inner join pedido b on a.nr_integ = b.nr_integ inner join produto c on a.cod_pro =c.codigo inner join cadastro d on b.cod_cli = d.codcad   inner join cad_rota e on d.rota = e.id group by a.cod_pro,a.descricao,b.data_emi,a.embalado,b.codempresa,c.sequencia,b.status  ,e.id, e.descricao order by e.id, c.sequencia;

/* Stock reserved by open orders, per product. */
CREATE OR ALTER VIEW VWSALDO_RESERVA (COD_PRO, RESERVA) AS select a.cod_pro, sum(a.qtde) from itens_pd a inner join pedido b on a.nr_integ = b.nr_integ where b.status = 'AB' group by a.cod_pro;

/* Stock movements per product: purchases come in (E), orders go out (S). */
CREATE OR ALTER VIEW VWMOVIMENTO (COD_PRO, DATA, E_S, QTDE, NR_INTEG) AS select b.cod_pro, a.entrada, cast('E' as char(1)), b.qtde, a.nr_integ from compras a inner join itens_cp b on a.nr_integ = b.nr_integ union all select b.cod_pro, a.data_emi, cast('S' as char(1)), b.qtde, a.nr_integ from pedido a inner join itens_pd b on a.nr_integ = b.nr_integ;

/* Reports: quantities sold (orders) and bought (purchases) per product and day. */
CREATE OR ALTER VIEW VWTOTALVENDAPRO (CODIGO, DATA_EMI, QTDE) AS select b.cod_pro, a.data_emi, cast(sum(b.qtde) as numeric(18,4)) from pedido a inner join itens_pd b on a.nr_integ = b.nr_integ group by b.cod_pro, a.data_emi;
CREATE OR ALTER VIEW VWTOTALCOMPRAPDPRO (CODIGO, DATA_EMI, QTDE) AS select b.cod_pro, a.entrada, cast(sum(b.qtde) as numeric(18,4)) from compras a inner join itens_cp b on a.nr_integ = b.nr_integ group by b.cod_pro, a.entrada;

COMMIT;
