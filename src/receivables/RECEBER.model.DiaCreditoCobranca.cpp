#include "receivables/RECEBER.model.DiaCreditoCobranca.h"

#include "connection/uDmConexao.h"

TdmDiaCreditoCobranca* dmDiaCreditoCobranca = nullptr;

TdmDiaCreditoCobranca::TdmDiaCreditoCobranca(platform::data::TSQLConnection* conexao)
    : DLiberacaoCobranca(conexao ? conexao : &DmConexao->FBConnection, QStringLiteral("DLiberacaoCobranca"),
                         QStringLiteral("select CODBANCO, DIASCOBRANCA from BANCOS where CODBANCO = :codbanco")) {
    cdsDLiberacaoCobranca.Params.ParamByName("codbanco").DataType = platform::data::TFieldType::ftString;
}
