#include "registry/uDmCadastro.h"

TdmCadastro* dmCadastro = nullptr;
TdmCadastroGeral* dmCadastroGeral = nullptr;
