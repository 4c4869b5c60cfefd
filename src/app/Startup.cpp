#include "app/Startup.h"

#include "adjustments/DORUROR.controller.ajustes.h"
#include "adjustments/DORUROR.model.ajustes.h"
#include "app/LinhaDeComando.h"
#include "app/uDmCadastroSerie.h"
#include "common/Autorizacao.h"
#include "common/uFrStatus.h"
#include "common/uFrUserAutorizado.h"
#include "connection/uConfigINI.h"
#include "connection/uDmConexao.h"
#include "connection/uFrConfigConexao.h"
#include "images/Imagens.Controller.h"
#include "images/Imagens.View.h"
#include "platform/core/AppPaths.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/StatusWindow.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FileDialogChooser.h"
#include "platform/widgets/MessageDialogs.h"
#include "receivables/RECEBER.model.DiaCreditoCobranca.h"
#include "receivables/uDmRegras.h"
#include "receivables/uDmRegras2.h"
#include "receivables/uRecError.h"
#include "registry/uDmCadastro.h"
#include "registry/uDmPesquisa.h"
#include "reports/uDmRelatorios.h"
#include "sales/uDmNota.h"

#include <algorithm>
#include <iostream>

namespace {

TAplicacao* gAplicacao = nullptr;

// Creates an object owned by the application and points its global reference at it.
template <typename T> void criar(std::unique_ptr<T>& dono, T*& referencia) {
    dono = std::make_unique<T>();
    referencia = dono.get();
}

template <typename T> void destruir(std::unique_ptr<T>& dono, T*& referencia) {
    referencia = nullptr;
    dono.reset();
}

QString conexao(const char* chave) {
    return ConfigINI(QStringLiteral("CONEXAO"), QString::fromLatin1(chave));
}

// A polite stop during the gate: nothing more is shown, tried or asked; the gate answers false.
struct ParadaSolicitada {};

void pararSeSolicitado() {
    if (platform::widgets::TApplication::StopRequested())
        throw ParadaSolicitada{};
}

void mensagem(const QString& texto) {
    pararSeSolicitado();
    dmRegras->msg.Error(texto);
    pararSeSolicitado();
}

// Whether config.ini holds a SENHA at all, read as it is stored.
bool senhaGuardada() {
    try {
        return !platform::GetPrivateProfileString(QStringLiteral("CONEXAO"), QStringLiteral("SENHA"), QString(),
                                                  platform::configIniPath())
                    .isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

// Shows a fresh configuration dialog modally and answers whether it connected.
bool mostrarDialogo(TfrConfigConexao** mostrado = nullptr) {
    pararSeSolicitado();
    TfrConfigConexao* dialogo = TAplicacao::Instancia()->CriarDialogoConexao();
    if (mostrado)
        *mostrado = dialogo;
    dialogo->exec();
    pararSeSolicitado();
    return dialogo->wConectado;
}

} // namespace

TAplicacao::TAplicacao() {
    gAplicacao = this;
}

TAplicacao::~TAplicacao() {
    m_dialogos.clear();
    frConfigConexao = nullptr;
    destruir(m_janela, FrImagensSistema);
    destruir(m_relatorios, dmRelatorios);
    destruir(m_nota, dmNota);
    destruir(m_regras2, dmRegras2);
    destruir(m_cadastroGeral, dmCadastroGeral);
    destruir(m_cadastro, dmCadastro);
    destruir(m_pesquisa, dmPesquisa);
    destruir(m_regras, dmRegras);
    destruir(m_diaCredito, dmDiaCreditoCobranca);
    destruir(m_cadastroSerie, dmCadastroSerie);
    destruir(m_ajustes, dmAjustes);
    destruir(m_imagens, dmImagens);
    if (m_conexao)
        m_conexao->FBConnection.Close();
    destruir(m_conexao, DmConexao);
    if (gAplicacao == this)
        gAplicacao = nullptr;
}

TAplicacao* TAplicacao::Instancia() {
    return gAplicacao;
}

void TAplicacao::CriarModulos() {
    // Each global reference is set as its module comes; AoCriar hears the names in that order.
    auto criarComNome = [this](auto& dono, auto*& referencia, const char* nome) {
        criar(dono, referencia);
        if (AoCriar)
            AoCriar(QString::fromLatin1(nome));
    };
    criarComNome(m_conexao, DmConexao, "DmConexao");
    criarComNome(m_imagens, dmImagens, "dmImagens");
    criarComNome(m_ajustes, dmAjustes, "dmAjustes");
    criarComNome(m_cadastroSerie, dmCadastroSerie, "dmCadastroSerie");
    criarComNome(m_diaCredito, dmDiaCreditoCobranca, "dmDiaCreditoCobranca");
    criarComNome(m_regras, dmRegras, "dmRegras");
    criarComNome(m_pesquisa, dmPesquisa, "dmPesquisa");
    criarComNome(m_cadastro, dmCadastro, "dmCadastro");
    criarComNome(m_cadastroGeral, dmCadastroGeral, "dmCadastroGeral");
    criarComNome(m_regras2, dmRegras2, "dmRegras2");
    criarComNome(m_nota, dmNota, "dmNota");
    criarComNome(m_relatorios, dmRelatorios, "dmRelatorios");
    criarComNome(m_janela, FrImagensSistema, "FrImagensSistema");
}

TfrConfigConexao* TAplicacao::CriarDialogoConexao() {
    m_dialogos.push_back(std::make_unique<TfrConfigConexao>());
    frConfigConexao = m_dialogos.back().get();
    return frConfigConexao;
}

void TAplicacao::LiberarDialogoConexao(TfrConfigConexao* dialogo) {
    auto it =
        std::find_if(m_dialogos.begin(), m_dialogos.end(), [dialogo](const auto& d) { return d.get() == dialogo; });
    if (it != m_dialogos.end())
        m_dialogos.erase(it);
    if (frConfigConexao == dialogo)
        frConfigConexao = nullptr;
}

namespace {

bool iniciaConexao() {
    pararSeSolicitado();
    bool result = false;

    if (conexao("TIPO").isEmpty()) {
        mensagem(QStringLiteral("As configurações do Banco de Dados não foram encontradas. Configure para iniciar o "
                                "sistema."));
        if (mostrarDialogo())
            result = true;
    }

    if (conexao("TIPO") == QLatin1String("WEB")) {
        const QString host = conexao("HOSTNAME"), usuario = conexao("USUARIO"), senha = conexao("SENHA");
        if (senha.isEmpty() && senhaGuardada()) {
            // Stored, but sealed with a key this installation no longer has: say so rather than "not found".
            mensagem(QStringLiteral("A senha do servidor Web guardada em config.ini não pôde ser lida (a chave "
                                    "config.key está ausente ou é outra). Informe a senha novamente."));
            if (mostrarDialogo())
                result = true;
        } else if (!host.isEmpty() && !usuario.isEmpty() && !senha.isEmpty()) {
            if (DmConexao->ConectaServer(host, conexao("DATABASE"), usuario, QStringLiteral("getsqldrivermssql"),
                                         senha)) {
                result = true;
            } else {
                mensagem(DmConexao->ComMotivoFalha(
                    QStringLiteral("Não foi possível estabelecer uma conexão com o Servidor Web. "
                                   "Verifique sua conexão.")));
                if (mostrarDialogo())
                    result = true;
            }
        } else {
            mensagem(
                QStringLiteral("Configuração do servidor Web não encontrada. Configure para iniciar a aplicação."));
            if (mostrarDialogo())
                result = true;
        }
    }

    if (conexao("TIPO") != QLatin1String("LOCAL")) {
        // Whatever the connection holds now; an error here ends start-up.
        DmConexao->FBConnection.Open();
        result = true;
    } else {
        const QString caminho = conexao("CAMINHO");
        if (!caminho.isEmpty()) {
            if (DmConexao->ConectaLocal(caminho)) {
                result = true;
            } else {
                mensagem(DmConexao->ComMotivoFalha(
                    QStringLiteral("Não foi possível estabelecer uma conexão com o Servidor local. "
                                   "Verifique sua conexão.")));
                TfrConfigConexao* dialogo = nullptr;
                if (mostrarDialogo(&dialogo)) {
                    TAplicacao::Instancia()->LiberarDialogoConexao(dialogo);
                    result = true;
                }
            }
        } else {
            mensagem(QStringLiteral("Configuração do servidor local não encontrada. Configure para iniciar a "
                                    "aplicação."));
            if (mostrarDialogo())
                result = true;
        }
    }

    vTipoConexao = conexao("TIPO");
    return result;
}

} // namespace

bool fIniciaConexao() {
    try {
        return iniciaConexao();
    } catch (const ParadaSolicitada&) {
        return false;
    }
}

int ExecutarPrograma(int& argc, char** argv) {
    // --version and --help answer without a display, a database or a window.
    if (const auto status = TratarLinhaDeComando(argc, argv, std::cout))
        return *status;
    platform::widgets::TApplication app(argc, argv);
    // Only the application's name: a display name would be appended to every window's title.
    platform::widgets::TApplication::setApplicationName(QStringLiteral("Pixadro"));
    platform::installMessageService(std::make_shared<platform::widgets::DialogMessageService>());
    DefinePedeAutorizacao(fSenhaADM);
    platform::installStatusWindowFactory(AbreFrStatus);
    platform::installFileChooser(platform::widgets::fileDialogChooser());
    platform::data::installReconcileDialog(ResolveUpdateError);

    TAplicacao aplicacao;
    return ExecutarSequencia(aplicacao);
}

int ExecutarSequencia(TAplicacao& aplicacao) {
    using platform::widgets::TApplication;
    // Before anything can attach: the Firebird client claims the stop signals at its first attachment
    // and hands them on to the handler it finds. They are taken back after each opening.
    TApplication::InstallStopSignals();
    aplicacao.CriarModulos();
    auto aposConectar = DmConexao->FBConnection.AfterConnect;
    DmConexao->FBConnection.AfterConnect = [aposConectar](platform::data::TSQLConnection& c) {
        platform::widgets::TApplication::InstallStopSignals();
        if (aposConectar)
            aposConectar(c);
    };

    bool liberado = false;
    try {
        liberado = fIniciaConexao();
    } catch (const std::exception& e) {
        // A stop while it was opening: just end.
        if (TApplication::StopRequested())
            return 0;
        // The opening of step 4 failed: show why and end without the main window.
        TApplication::ShowException(e);
        return 1;
    }
    if (!liberado || TApplication::StopRequested()) {
        platform::widgets::TApplication::Terminate();
        return 0;
    }
    FrImagensSistema->showMaximized();
    const int resultado = platform::widgets::TApplication::Run();
    // Background work still running finishes before the modules go.
    TAjuste::AguardarTarefas();
    return resultado;
}
