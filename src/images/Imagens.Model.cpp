#include "Imagens.Model.h"

TdmImagens* dmImagens = nullptr;
