#include "DORUROR.controller.ajustes.h"

#include "DORUROR.model.ajustes.h"

using platform::data::TClientDataSet;

void TAjuste::Executa(TClientDataSet& cds, const QString& sql) {
    cds.Close();
    cds.SetCommandText(sql);
    cds.Execute();
}

void TAjuste::Abre(TClientDataSet& cds, const QString& sql) {
    cds.Close();
    cds.SetCommandText(sql);
    cds.Open();
}

void TAjuste::RealizarAjustes() {
    TClientDataSet& pendentes = dmAjustes->cdsPesqAjustes;
    pendentes.Close();
    pendentes.Open();
    if (pendentes.IsEmpty())
        return;
    // The list is read once; marks made while it runs do not change it.
    pendentes.First();
    while (!pendentes.Eof()) {
        FazerAjuste(pendentes.FieldByName(QStringLiteral("ID")).AsInteger());
        pendentes.Next();
    }
}

void TAjuste::FazerAjuste(int Value) {
    switch (Value) {
    case 1: AjusteConfigMenu(Value); break;
    case 2: AjustaRota(Value); break;
    case 3: ExcluiCampoStatus(); break;
    default: break;
    }
}

void TAjuste::AjusteRealizado(int Value) {
    TClientDataSet& cds = dmAjustes->cdsAuxAjuste;
    cds.Close();
    cds.SetCommandText(QStringLiteral("update AJUSTE set REALIZADO = 'S' where ID = :ID"));
    cds.Params.ParamByName(QStringLiteral("ID")).SetAsInteger(Value);
    cds.Execute();
}

void TAjuste::AjusteConfigMenu(int value) {
    Q_UNUSED(value);
    Executa(dmAjustes->cdsAuxAjuste, QStringLiteral("update MENUCONFIG set rotina = 'MENU' where rotina is NULL"));
    AjusteRealizado(1);
}

void TAjuste::ExcluiCampoStatus() {
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE PRODUTO DROP STATUS"));
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE PRODUTO ADD STATUS CHAR(2)"));
    AjusteRealizado(3);
}

void TAjuste::AjustaRota(int value) {
    Q_UNUSED(value);
    try {
        TClientDataSet& campo = dmAjustes->cdsVerCampo;
        Abre(campo, QStringLiteral(
                        "SELECT R.RDB$FIELD_NAME AS CAMPOTAB,  F.RDB$FIELD_TYPE as Tipo_Campo FROM RDB$RELATION_FIELDS R "
                        "LEFT JOIN RDB$FIELDS F ON R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME LEFT JOIN RDB$COLLATIONS COLL ON "
                        "F.RDB$COLLATION_ID = COLL.RDB$COLLATION_ID LEFT JOIN RDB$CHARACTER_SETS CSET ON "
                        "F.RDB$CHARACTER_SET_ID = CSET.RDB$CHARACTER_SET_ID WHERE R.RDB$RELATION_NAME = 'CADASTRO' AND  "
                        "R.RDB$FIELD_NAME = 'ROTA' ORDER BY R.RDB$FIELD_POSITION "));
        campo.First();
        const int tipoCampo = campo.IsEmpty() ? 0 : campo.FieldByName(QStringLiteral("Tipo_Campo")).AsInteger();
        campo.Close();
        if (tipoCampo == 8) {
            // Already an integer column.
            AjusteRealizado(2);
            return;
        }

        TClientDataSet& rotas = dmAjustes->cdsAux2;
        Abre(rotas, QStringLiteral("select rota from cadastro where rota is not null"));
        const bool temRota = !rotas.IsEmpty();
        rotas.Close();

        ExcluiObjetoRota();
        if (temRota) {
            CriaNovoCampoTempRota();
            AcertaCampoRota();
        }
        AjustaCampoRota();
        if (temRota) {
            CopiaDadosTemp();
            ExcluiCampoTem();
        }
        CriaDependencia();
    } catch (...) {
        // The migration stops where it failed; what ran stays in effect and
        // it is not tried again.
    }
    AjusteRealizado(2);
}

void TAjuste::ExcluiObjetoRota() {
    Executa(dmAjustes->cdsAux, QStringLiteral("DROP VIEW VWTOTAIS2"));
    TClientDataSet& indice = dmAjustes->cdsAux3;
    Abre(indice, QStringLiteral("select rdb$index_name from rdb$indices where rdb$index_name = ") +
                     QStringLiteral("'INDEX_CADASTRO_ROTA'"));
    const bool existe = !indice.IsEmpty();
    indice.Close();
    if (existe)
        Executa(dmAjustes->cdsAux, QStringLiteral("DROP INDEX INDEX_CADASTRO_ROTA"));
}

void TAjuste::CriaNovoCampoTempRota() {
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE CADASTRO    ADD NROTA INTEGER"));
}

void TAjuste::AcertaCampoRota() {
    Executa(dmAjustes->cdsAux, QStringLiteral("UPDATE CADASTRO SET ROTA = '0' WHERE ROTA = ''"));
    Executa(dmAjustes->cdsAux, QStringLiteral("UPDATE CADASTRO SET NROTA = cast(coalesce(ROTA,'0') as integer)"));
}

void TAjuste::AjustaCampoRota() {
    Executa(dmAjustes->cdsAux, QStringLiteral("UPDATE CADASTRO SET ROTA = 0"));
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE CADASTRO DROP ROTA"));
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE CADASTRO ADD ROTA INTEGER"));
}

void TAjuste::CopiaDadosTemp() { Executa(dmAjustes->cdsAux, QStringLiteral("UPDATE CADASTRO SET ROTA = NROTA")); }

void TAjuste::ExcluiCampoTem() { Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE CADASTRO DROP NROTA")); }

void TAjuste::CriaDependencia() {
    Executa(dmAjustes->cdsAux,
            QStringLiteral(
                "CREATE OR ALTER VIEW VWTOTAIS2(  COD_PRO, DESCRICAO, QTDE, DATA_EMI, EMBALADO, CODEMPRESA, SEQUENCIA, "
                "STATUS, COD_ROTA, ROTA)AS select a.cod_pro,a.descricao,sum(a.qtde),b.data_emi,a.embalado,b.codempresa,"
                "c.sequencia,b.status ,e.id as COD_ROTA, e.descricao as rota from itens_pd a inner join pedido b on "
                "a.nr_integ = b.nr_integ inner join produto c on a.cod_pro =c.codigo inner join cadastro d on b.cod_cli "
                "= d.codcad   inner join cad_rota e on d.rota = e.id group by a.cod_pro,a.descricao,b.data_emi,"
                "a.embalado,b.codempresa,c.sequencia,b.status  ,e.id, e.descricao order by e.id, c.sequencia"));
    Executa(dmAjustes->cdsAux, QStringLiteral("create index INDEX_CADASTRO_ROTA on CADASTRO(ROTA)"));
}
