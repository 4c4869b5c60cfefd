/*
 * Looks a product up by a key, first as its code and then as its barcode, and returns the code and
 * description of the first row found.
 */
#include "registry/uBuscaProduto.h"

#include "connection/uDmConexao.h"
#include "platform/data/SqlQuery.h"

namespace {

constexpr int LarguraCodigo = 15;
constexpr int LarguraCodigoBarra = 20;

// Binds the key as CHAVE and takes only the first row: the code trimmed of blanks and the
// description as stored.
std::optional<TProdutoAchado> buscar(const QString& sql, const QString& chave) {
    platform::data::TSQLQuery q(&DmConexao->FBConnection);
    q.SetSQL(sql);
    q.Params.ParamByName("CHAVE").SetAsString(chave);
    q.Open();
    std::optional<TProdutoAchado> achado;
    if (q.Next())
        achado = TProdutoAchado{q.Value(0).toString().trimmed(), q.Value(1).toString()};
    q.Close();
    return achado;
}

} // namespace

std::optional<TProdutoAchado> fBuscaProdutoPorChave(const QString& vChave) {
    const QString chave = vChave.trimmed();
    if (chave.isEmpty() || !DmConexao)
        return std::nullopt;
    // A 13-character key is tried as a code, then as a barcode if no code matches; an 18-character
    // key goes straight to the barcode lookup.
    if (chave.size() <= LarguraCodigo)
        if (auto achado = buscar(QStringLiteral("select CODIGO, DESCRICAO from PRODUTO where CODIGO = :CHAVE"), chave))
            return achado;
    if (chave.size() <= LarguraCodigoBarra)
        return buscar(QStringLiteral("select CODIGO, DESCRICAO from PRODUTO where COD_BARRA = :CHAVE order by CODIGO"),
                      chave);
    return std::nullopt;
}
