#include "common/uFrUserAutorizado.h"

#include "platform/widgets/Application.h"

#include "connection/uConfigINI.h"
#include "platform/core/Errors.h"
#include "receivables/uDmRegras.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Capital letters only, as typed.
void maiusculas(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(cursor);
        }
    });
}

} // namespace

TfrUserAutorizado::TfrUserAutorizado(QWidget* parent) : QDialog(parent ? parent : QApplication::activeWindow()) {
    setObjectName(QStringLiteral("frUserAutorizado"));
    setWindowTitle(QStringLiteral("Informe um usuário autorizado"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    edtNome = new QLineEdit(this);
    edtNome->setObjectName(QStringLiteral("edtNome"));
    edtNome->setMaxLength(15);
    maiusculas(edtNome);
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setMaxLength(8);
    edtSenha->setEchoMode(QLineEdit::Password);
    maiusculas(edtSenha);
    btnOk = new QPushButton(QStringLiteral("Validar"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Validar usuário"));
    btnOk->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Nome:"), edtNome);
    form->addRow(QStringLiteral("Senha:"), edtSenha);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(btnOk, 0, Qt::AlignRight);
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));

    connect(btnOk, &QPushButton::clicked, this, platform::widgets::Guarded(this, &TfrUserAutorizado::btnOkClick));
    edtNome->setFocus();
}

void TfrUserAutorizado::btnOkClick() {
    if (edtNome->text().isEmpty()) {
        msg.Warning(QStringLiteral("Informe o nome do usuário."));
        edtNome->setFocus();
        return;
    }
    if (edtSenha->text().isEmpty()) {
        msg.Warning(QStringLiteral("Informe a senha do usuário."));
        edtSenha->setFocus();
        return;
    }
    vAutorizado = true;
    accept();
}

bool fSenhaADM(const QString& vPermissao) {
    try {
        auto dialogo = std::make_unique<TfrUserAutorizado>();
        dialogo->exec();
        if (!dialogo->vAutorizado)
            return false;
        const QString nome = dialogo->edtNome->text();
        const QString senha = dialogo->edtSenha->text();
        dialogo.reset();

        // The support account: its password is an installation setting; without one it is off.
        const QString senhaSuporte =
            LerConfiguracaoInstalacao(QStringLiteral("SUPORTE"), QStringLiteral("SENHA"), QString());
        // The password box gives capitals only; the setting is compared the same way.
        if (nome == QLatin1String("SUPORTE") && !senhaSuporte.isEmpty() && senha == senhaSuporte.toUpper())
            return true;

        auto& cds = dmRegras->cdsAux;
        cds.Close();
        cds.SetCommandText(QStringLiteral("select * from USUARIO where NOME = :NOME and SENHA = :SENHA"));
        cds.Params.ParamByName("NOME").SetAsString(nome);
        cds.Params.ParamByName("SENHA").SetAsString(senha);
        cds.Open();
        if (cds.IsEmpty()) {
            cds.Close();
            dmRegras->msg.Warning(QStringLiteral("Senha e/ou nome de usuário inválidos."));
            return false;
        }
        const bool permitido = cds.FieldByName(vPermissao).AsString() == QLatin1String("S");
        cds.Close();
        if (!permitido) {
            dmRegras->msg.Warning(QStringLiteral("Esse usuário não possui esse tipo de permissão."));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        dmRegras->msg.Error(QStringLiteral("Erro na função [fSenhaADM]:  ") + platform::errorMessage(e));
        return false;
    }
}
