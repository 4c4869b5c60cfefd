#include "adjustments/DORUROR.model.ajustes.h"

#include "adjustments/DORUROR.controller.ajustes.h"
#include "connection/uDmConexao.h"

using platform::data::TFieldType;

TdmAjustes* dmAjustes = nullptr;

TdmAjustes::TdmAjustes()
    : PesqAjustes(ConexaoCompartilhada(), QStringLiteral("PesqAjustes"),
                  QStringLiteral("select ID, NOME, REALIZADO FROM AJUSTE WHERE REALIZADO <> 'S'")),
      AuxAjuste(ConexaoCompartilhada(), QStringLiteral("AuxAjuste"), {}, true),
      Aux(ConexaoCompartilhada(), QStringLiteral("Aux"), {}, true),
      Aux2(ConexaoCompartilhada(), QStringLiteral("Aux2"), {}, true),
      Aux3(ConexaoCompartilhada(), QStringLiteral("Aux3"), {}, true),
      VerCampo(ConexaoCompartilhada(), QStringLiteral("VerCampo"), {}, true),
      Origem(ConexaoCompartilhada(), QStringLiteral("Origem"), {}, true),
      Destino(ConexaoCompartilhada(), QStringLiteral("Destino"), {}, true),
      CadastroAuxEstoque(ConexaoCompartilhada(), QStringLiteral("CadastroAuxEstoque"),
                         QStringLiteral("select id, codigo, estoque_mim, localizacao,codempresa from cadEstLoja")),
      Empresas(ConexaoCompartilhada(), QStringLiteral("Empresas"), QStringLiteral("select * from empresa"), true),
      Produto(ConexaoCompartilhada(), QStringLiteral("Produto"),
              QStringLiteral("select codigo, descricao, estoque_mim, localizacao from produto")),
      AjDtLiberacaoReceber(ConexaoCompartilhada(), QStringLiteral("AjDtLiberacaoReceber"),
                           QStringLiteral("Select nr_integ, cod_banco, data_ven, data_lib, diascobranca from receber")),
      CadastroConta(ConexaoCompartilhada(), QStringLiteral("CadastroConta"),
                    QStringLiteral("select codcad, codplconta from cadastro where codplconta <> ''") +
                        QStringLiteral(" order by codcad")),
      AtualizaContas(ConexaoCompartilhada(), QStringLiteral("AtualizaContas"), {}, true) {
    // The per-company stock rows carry declared fields.
    cdsCadastroAuxEstoque.AddField(QStringLiteral("ID"), TFieldType::ftInteger, 0, true);
    cdsCadastroAuxEstoque.AddField(QStringLiteral("CODIGO"), TFieldType::ftString, 15);
    platform::data::TFieldDef estoque;
    estoque.Name = QStringLiteral("ESTOQUE_MIM");
    estoque.DataType = TFieldType::ftFMTBcd;
    estoque.Precision = 18;
    estoque.Scale = 2;
    estoque.Origin = QStringLiteral("CADESTLOJA");
    cdsCadastroAuxEstoque.AddField(estoque);
    cdsCadastroAuxEstoque.AddField(QStringLiteral("LOCALIZACAO"), TFieldType::ftString, 30);
    cdsCadastroAuxEstoque.AddField(QStringLiteral("CODEMPRESA"), TFieldType::ftInteger);

    // Every opening of the connection carries out the pending adjustments.
    DmConexao->RealizarAjustes = [] {
        TAjuste ajuste;
        ajuste.RealizarAjustes();
    };
}

TdmAjustes::~TdmAjustes() {
    if (DmConexao)
        DmConexao->RealizarAjustes = nullptr;
}
