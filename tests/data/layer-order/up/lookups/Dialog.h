#pragma once

#include "images/Store.h"
