#include "app/LinhaDeComando.h"

#include <cstring>

const char* VersaoDoPrograma() {
    return "Pixadro " PIXADRO_VERSAO;
}

std::optional<int> TratarLinhaDeComando(int argc, const char* const* argv, std::ostream& saida) {
    if (argc != 2 || !argv[1])
        return std::nullopt;
    if (std::strcmp(argv[1], "--version") == 0) {
        saida << VersaoDoPrograma() << '\n';
        return 0;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        saida << "Uso: pixadro [opção]\n"
                 "Sistema de Tratamento e Cadastro de Imagens.\n"
                 "\n"
                 "Sem opções, abre o programa.\n"
                 "\n"
                 "Opções:\n"
                 "  --version  mostra a versão do programa e termina\n"
                 "  --help     mostra esta ajuda e termina\n";
        return 0;
    }
    return std::nullopt;
}
