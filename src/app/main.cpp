#include "DORUROR.model.ajustes.h"
#include "Errors.h"
#include "Imagens.View.h"
#include "MessageDialogs.h"
#include "MessageService.h"
#include "uConfigINI.h"
#include "uDmConexao.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Pixadro"));
    platform::installMessageService(std::make_shared<platform::widgets::DialogMessageService>());

    // The modules live as long as the program, created in this order.
    auto conexao = std::make_unique<TDmConexao>();
    DmConexao = conexao.get();
    auto ajustes = std::make_unique<TdmAjustes>();
    dmAjustes = ajustes.get();
    auto janela = std::make_unique<TFrImagensSistema>();
    FrImagensSistema = janela.get();

    // Local mode on the database named in config.ini.
    const QString caminho = ConfigINI(QStringLiteral("CONEXAO"), QStringLiteral("CAMINHO"));
    if (ConfigINI(QStringLiteral("CONEXAO"), QStringLiteral("TIPO")) != QLatin1String("LOCAL") ||
        !DmConexao->ConectaLocal(caminho)) {
        platform::messages().Msg(platform::MsgStyle::Error,
                                 QStringLiteral("Não foi possível estabelecer uma conexão com o Servidor local. "
                                                "Verifique sua conexão."));
        return 1;
    }
    janela->showMaximized();
    int result = QApplication::exec();

    FrImagensSistema = nullptr;
    janela.reset();
    dmAjustes = nullptr;
    ajustes.reset();
    DmConexao = nullptr;
    conexao.reset();
    return result;
}
