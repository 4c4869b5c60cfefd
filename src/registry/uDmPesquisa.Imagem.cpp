#include "registry/uDmPesquisa.h"

#include "connection/uDmConexao.h"
#include "platform/imaging/Base64.h"
#include "platform/imaging/JpegImage.h"

QImage TdmPesquisa::fImagemPrincipalProduto(const QString& vCodPro) {
    if (vCodPro.isEmpty() || !DmConexao)
        return {};
    platform::data::TSQLQuery q(&DmConexao->FBConnection);
    // The greatest ID is the latest picture; the same text serves Firebird and SQL Server.
    q.SetSQL(QStringLiteral("select IMG from IMG where ID = (select max(ID) from IMG where SIST = 'PR' and "
                            "TIPO = 'PR' and CODIGO = :CODIGO)"));
    q.Params.ParamByName("CODIGO").SetAsString(vCodPro);
    q.Open();
    QByteArray texto;
    if (q.Next())
        texto = q.Value(0).toString().toLatin1();
    q.Close();
    if (texto.isEmpty())
        return {};
    // A stored text that is not a picture shows nothing: the lookup is about the product.
    const std::optional<QByteArray> bytes = platform::imaging::base64Decode(texto);
    if (!bytes)
        return {};
    try {
        return platform::imaging::loadPicture(*bytes, platform::imaging::Damaged::Accept);
    } catch (const platform::imaging::EInvalidGraphic&) {
        return {};
    }
}
