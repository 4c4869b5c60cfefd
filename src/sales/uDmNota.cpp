#include "sales/uDmNota.h"

TdmNota* dmNota = nullptr;
