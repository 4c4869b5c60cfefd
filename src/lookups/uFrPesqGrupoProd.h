#pragma once

#include "lookups/uFrPesqMestre.h"

#include <QComboBox>

// The product-group lookup over the search module's group dataset. The caller restricts the dataset
// (its filter stays in force), shows the dialog and reads CODIGO and NOME of the current row on OK.
class TfrPesqGrupoProd : public TfrPesqMestre {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrPesqGrupoProd(QWidget* parent = nullptr);
    ~TfrPesqGrupoProd() override;

    QLabel* lblPesquisar;
    QComboBox* cboCampos;
    QLabel* lblConteudo;

    void btnPesquisarClick();

protected:
    void FormShow() override;
    void done(int result) override;
};
