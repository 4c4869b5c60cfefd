#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TDmConexao;
class TdmImagens;
class TdmAjustes;
class TdmCadastroSerie;
class TdmDiaCreditoCobranca;
class TdmRegras;
class TdmPesquisa;
class TdmCadastro;
class TdmCadastroGeral;
class TdmRegras2;
class TdmNota;
class TdmRelatorios;
class TFrImagensSistema;
class TfrConfigConexao;

// Owns the program's modules, the main window and the configuration dialogs
// the gate creates; the global references point into it.
class TAplicacao {
public:
    TAplicacao();
    ~TAplicacao();
    TAplicacao(const TAplicacao&) = delete;
    TAplicacao& operator=(const TAplicacao&) = delete;

    // Creates every module and the main window in their fixed order.
    void CriarModulos();
    // A fresh configuration dialog, kept until the program ends (frConfigConexao points at it).
    TfrConfigConexao* CriarDialogoConexao();
    // Frees the dialog at once and clears frConfigConexao.
    void LiberarDialogoConexao(TfrConfigConexao* dialogo);

    static TAplicacao* Instancia();

    // Told the name of each module's global reference as CriarModulos creates it.
    std::function<void(const QString& nome)> AoCriar;

private:
    std::unique_ptr<TDmConexao> m_conexao;
    std::unique_ptr<TdmImagens> m_imagens;
    std::unique_ptr<TdmAjustes> m_ajustes;
    std::unique_ptr<TdmCadastroSerie> m_cadastroSerie;
    std::unique_ptr<TdmDiaCreditoCobranca> m_diaCredito;
    std::unique_ptr<TdmRegras> m_regras;
    std::unique_ptr<TdmPesquisa> m_pesquisa;
    std::unique_ptr<TdmCadastro> m_cadastro;
    std::unique_ptr<TdmCadastroGeral> m_cadastroGeral;
    std::unique_ptr<TdmRegras2> m_regras2;
    std::unique_ptr<TdmNota> m_nota;
    std::unique_ptr<TdmRelatorios> m_relatorios;
    std::unique_ptr<TFrImagensSistema> m_janela;
    std::vector<std::unique_ptr<TfrConfigConexao>> m_dialogos;
};

// The connection gate: answers true when the program may run. After a polite stop (see
// TApplication::InstallStopSignals) it shows, tries and asks nothing more and answers false.
bool fIniciaConexao();

// The program: creates everything, runs the gate and, when it lets the program
// through, the event loop. Answers the process's exit code.
int ExecutarPrograma(int& argc, char** argv);
// The same once the application object and its message service are in place: creates the modules in
// aplicacao, runs the gate and, when it lets the program through, shows the main window and runs the
// event loop. A failed opening of the gate's last step is shown and ends it with 1; a gate that answers
// false, or a polite stop at any moment before the loop, ends it with 0 without the loop or the main window.
int ExecutarSequencia(TAplicacao& aplicacao);
