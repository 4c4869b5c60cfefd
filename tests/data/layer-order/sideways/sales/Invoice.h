#pragma once

#include "lookups/Dialog.h"
