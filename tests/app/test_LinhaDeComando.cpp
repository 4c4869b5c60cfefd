#include "app/LinhaDeComando.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

constexpr const char* ajuda = "Uso: pixadro [opção]\n"
                              "Sistema de Tratamento e Cadastro de Imagens.\n"
                              "\n"
                              "Sem opções, abre o programa.\n"
                              "\n"
                              "Opções:\n"
                              "  --version  mostra a versão do programa e termina\n"
                              "  --help     mostra esta ajuda e termina\n";

} // namespace

TEST(LinhaDeComando, OnlyVersionAndHelpAnswerEverythingElseStartsTheProgram) {
    const std::string versao = std::string("Pixadro ") + PIXADRO_VERSAO + "\n";
    struct Case {
        std::vector<const char*> args;
        std::optional<int> status;
        std::string output;
    } cases[] = {
        {{"pixadro"}, std::nullopt, ""},
        {{"pixadro", "--version"}, 0, versao},
        {{"pixadro", "--help"}, 0, ajuda},
        // Near misses and extra words: the ordinary start, with nothing printed.
        {{"pixadro", "--versao"}, std::nullopt, ""},
        {{"pixadro", "--VERSION"}, std::nullopt, ""},
        {{"pixadro", "-v"}, std::nullopt, ""},
        {{"pixadro", "-h"}, std::nullopt, ""},
        {{"pixadro", ""}, std::nullopt, ""},
        {{"pixadro", "--version", "--help"}, std::nullopt, ""},
        {{"pixadro", "-platform", "offscreen"}, std::nullopt, ""},
        {{"pixadro", "/tmp/banco.fdb"}, std::nullopt, ""},
    };
    for (const Case& k : cases) {
        std::ostringstream saida;
        EXPECT_EQ(TratarLinhaDeComando(int(k.args.size()), k.args.data(), saida), k.status) << k.args.back();
        EXPECT_EQ(saida.str(), k.output) << k.args.back();
    }
}

// The real program answers before it needs a display or a database.
TEST(LinhaDeComando, TheProgramPrintsAndEndsWithoutADisplay) {
    struct Case {
        const char* option;
        QByteArray output;
    } cases[] = {
        {"--version", QByteArray("Pixadro ") + PIXADRO_VERSAO + "\n"},
        {"--help", ajuda},
    };
    for (const Case& k : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PIXADRO_PROGRAMA), {QString::fromLatin1(k.option)});
        ASSERT_TRUE(p.waitForFinished(30000)) << k.option;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << k.option;
        EXPECT_EQ(p.exitCode(), 0) << k.option;
        EXPECT_EQ(p.readAllStandardOutput(), k.output) << k.option;
    }
}
