#include "uDmPesquisa.h"

TdmPesquisa* dmPesquisa = nullptr;
