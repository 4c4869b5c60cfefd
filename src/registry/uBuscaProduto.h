#pragma once

#include <QString>

#include <optional>

// A product found by a key that may be its code or its barcode (a photo named after the product, say).
struct TProdutoAchado {
    QString codigo;
    QString descricao;
};

// Looks the key up as a product code first, then as a barcode (the lowest code when several products share
// it). Keys longer than the columns find nothing. Bound parameters only; database errors reach the caller.
std::optional<TProdutoAchado> fBuscaProdutoPorChave(const QString& vChave);
