#include "images/Imagens.Controller.h"

#include "connection/uDmConexao.h"

using platform::data::TFieldType;

TdmImagens* dmImagens = nullptr;

TdmImagens::TdmImagens()
    : Img(ConexaoCompartilhada(), QStringLiteral("Img"),
          QStringLiteral("select id, codigo, descricao, tipo, img, sist from IMG where id = :id")),
      PesqImagem(ConexaoCompartilhada(), QStringLiteral("PesqImagem"),
                 QStringLiteral("select id, codigo, descricao, tipo, sist from IMG"), true) {
    cdsImg.FetchParams();
    cdsImg.Params.ParamByName("id").SetAsInteger(-1);

    cdsPesqImagem.AddField(QStringLiteral("ID"), TFieldType::ftInteger, 0, true).Visible = false;
    cdsPesqImagem.AddField(QStringLiteral("CODIGO"), TFieldType::ftString, 10).DisplayLabel = QStringLiteral("CÓDIGO");
    cdsPesqImagem.AddField(QStringLiteral("DESCRICAO"), TFieldType::ftString, 100).DisplayLabel =
        QStringLiteral("DESCRIÇÃO");
    cdsPesqImagem.AddField(QStringLiteral("TIPO"), TFieldType::ftString, 2);
    cdsPesqImagem.AddField(QStringLiteral("SIST"), TFieldType::ftString, 2).Visible = false;
}
