#pragma once
// BEGIN old support names: kept for the picture and lookup tests until they use the new ones
#include "PictureBytes.h"

inline QByteArray imagemDeTeste(const QString& name) {
    return pictureBytes(name);
}
// END old support names
