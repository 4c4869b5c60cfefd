#include "uDmRelatorios.h"

TdmRelatorios* dmRelatorios = nullptr;
