#include "common/Autorizacao.h"

#include "platform/core/Errors.h"

#include <utility>

namespace {

TPedeAutorizacao& instalado() {
    static TPedeAutorizacao pede;
    return pede;
}

} // namespace

TPedeAutorizacao DefinePedeAutorizacao(TPedeAutorizacao vPede) {
    return std::exchange(instalado(), std::move(vPede));
}

bool fPedeAutorizacao(const QString& vPermissao) {
    // A copy: the installed one may be replaced while it asks.
    const TPedeAutorizacao pede = instalado();
    if (!pede)
        throw platform::Exception(QStringLiteral("Não há como pedir a autorização do supervisor (permissão %1): "
                                                 "nenhuma forma de autorização foi instalada.")
                                      .arg(vPermissao));
    return pede(vPermissao);
}
