#pragma once

#include "connection/ConexaoServidorClient.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace platform::widgets {
class TEditBtn;
}

// The file-open dialog of the connection dialog. Execute shows it and answers true with FileName set
// to the chosen file, false when the operator cancels.
class TOpenDialog {
public:
    // Description and pattern separated by '|'.
    QString Filter;
    QString FileName;
    // Shows the dialog: receives the parent and the filter in Qt's form ("Description (*.ext)") and
    // answers the chosen file, or the empty text when cancelled. Tests replace it.
    std::function<QString(QWidget* parent, const QString& nameFilter)> Choose;

    TOpenDialog();
    bool Execute(QWidget* parent);
};

// The modal dialog in which the operator chooses how the program reaches its database: a Firebird
// database (local mode) or a SQL Server database (web mode). It tries the connection and, when that
// succeeds, stores the choice in config.ini section CONEXAO. However it closes, it tests the
// connection with the current settings and asks the application to end when that fails.
class TfrConfigConexao : public QDialog {
    Q_OBJECT
public:
    explicit TfrConfigConexao(QWidget* parent = nullptr);
    ~TfrConfigConexao() override;

    // True once a connection made in the dialog succeeded; false again after a failed attempt.
    bool wConectado = false;

    QTabWidget* PageControl1 = nullptr;
    QRadioButton* rbLocal = nullptr;
    platform::widgets::TEditBtn* edtCaminho = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QRadioButton* rbServer = nullptr;
    QLineEdit* edtHost = nullptr;
    QLineEdit* edtDataBase = nullptr;
    QLineEdit* edtUsuario = nullptr;
    QLineEdit* edtSenha = nullptr;
    QLineEdit* edtGetDriver = nullptr;
    QPushButton* btnConectar = nullptr;
    QPushButton* btnCancel = nullptr;
    TOpenDialog OpenDialog1;
    // The lookup service behind "Busca Conexao do Servidor".
    TConexaoServidorClient ServicoConexao;

    void FormShow();
    void rbLocalClick();
    void rbServerClick();
    void edtCaminhoBtnClick();
    // Raises platform::Exception when the lookup service cannot be reached.
    void BitBtn1Click();
    void BuscaCaminhoConexao(const QString& cnpj);
    void btnConectarClick();
    void btnCancelClick();
    void FormClose();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void modoLocal();
    void modoServidor();
    void focar(QWidget* widget);
};

extern TfrConfigConexao* frConfigConexao;
