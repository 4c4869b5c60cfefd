#include "registry/uDmPesquisa.h"

TdmPesquisa* dmPesquisa = nullptr;
