#include "uBiblioteca.h"
