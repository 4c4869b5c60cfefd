#include "app/uDmCadastroSerie.h"

#include "connection/uDmConexao.h"

TdmCadastroSerie* dmCadastroSerie = nullptr;

TdmCadastroSerie::TdmCadastroSerie()
    : CadSerieNF(&DmConexao->FBConnection, QStringLiteral("CadSerieNF"),
                 QStringLiteral("select ID_SERIE, SERIE from SERIE_NF where ID_SERIE = :ID_SERIE")),
      PesqCadSerieNF(&DmConexao->FBConnection, QStringLiteral("PesqCadSerieNF"),
                     QStringLiteral("select ID_SERIE, SERIE from SERIE_NF")) {}
