#include "uDmCadastro.h"

TdmCadastro* dmCadastro = nullptr;
TdmCadastroGeral* dmCadastroGeral = nullptr;
