#pragma once
// BEGIN old support names: kept for the picture and lookup tests until they use the new ones
#include "ImagesFixture.h"

using ImagensFixture = ImagesFixture;
// END old support names
