#pragma once

#include "platform/core/MessageService.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the name and password of a user who may authorise an operation.
class TfrUserAutorizado : public QDialog {
    Q_OBJECT
public:
    explicit TfrUserAutorizado(QWidget* parent = nullptr);

    QLineEdit* edtNome = nullptr;
    QLineEdit* edtSenha = nullptr;
    QPushButton* btnOk = nullptr;
    platform::TMsgComponent msg;
    // Set when the operator confirmed with both boxes filled.
    bool vAutorizado = false;

    void btnOkClick();
};

// Asks for a user and answers whether that user holds the permission (a column of USUARIO).
bool fSenhaADM(const QString& vPermissao);
