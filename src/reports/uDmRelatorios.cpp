#include "reports/uDmRelatorios.h"

TdmRelatorios* dmRelatorios = nullptr;
