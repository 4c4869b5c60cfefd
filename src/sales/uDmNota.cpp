#include "uDmNota.h"

TdmNota* dmNota = nullptr;
