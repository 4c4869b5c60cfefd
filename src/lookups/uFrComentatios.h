#pragma once

#include "platform/core/MessageService.h"
#include "platform/data/ClientDataSet.h"

#include <QDialog>
#include <QString>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRectF;

// The comment of one product: shown and edited in DBTEXTO over the rules module's comments dataset
// (dmRegras->cdsComentarios, which pAbrirComentarios opens and puts into edit), saved with "Salvar",
// printed with "Imprimir".
class TfrComentarios : public QDialog {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrComentarios(QWidget* parent = nullptr);

    QGroupBox* grpIdentificacao = nullptr;
    QLineEdit* edtCodigo = nullptr;
    QLineEdit* edtNome = nullptr;
    // Bound to TEXTO of the comments dataset: shows it when the dialog opens, writes every change back.
    QPlainTextEdit* DBTEXTO = nullptr;
    QPushButton* btnSalvar = nullptr;
    QPushButton* btnFechar = nullptr;
    QPushButton* btnImprimir = nullptr;
    platform::TMsgComponent msg;

    // What the printout prints: one row with CODIGO (text 10), NOME (text 80) and TEXTO.
    platform::data::TClientDataSet cdsImpressao{QStringLiteral("cdsImpressao")};

    // Shows the printout on screen. Called with a printer already set for the page (A4 portrait, margins of
    // 6.35 mm); the pages are painted by pImprimirRelatorio. The preview dialog unless a test puts its own.
    std::function<void(QPrinter& printer)> VisualizarImpressao;

    // Posts and applies the comment (discarding it when the database refuses it) and closes with OK.
    void btnSalvarClick();
    // Closes without saving.
    void btnFecharClick();
    // Warns when the text is blank; otherwise fills the print dataset and previews the printout.
    void btnImprimirClick();

    // Paints the print dataset's row on the printer: one page, the comment cut at the end of its frame.
    void pImprimirRelatorio(QPrinter* printer) const;
    // Paints that page with painter; area is the part inside the margins, in the device's pixels.
    void pDesenharPagina(QPainter& painter, const QRectF& area) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void DBTEXTOChange();
};

// The comments dialog while pAbrirComentarios shows it; empty otherwise.
extern TfrComentarios* frComentarios;

// Opens the comments dialog of one product: vClasse is the dialog's class (TfrComentarios or a class derived
// from it, with an invokable constructor taking the parent widget), vForm the reference that holds the dialog
// while it is shown. Loads the product's COMENTARIOS row for editing (or appends one for vNrInteg), shows the
// code and the description, and after "Salvar" saves the dataset once more with fGravaRegistros; "Fechar"
// or the close box closes the dataset and the edits are lost. Errors reach the caller. Answers 0.
int pAbrirComentarios(const QMetaObject& vClasse, TfrComentarios*& vForm, const QString& vNrInteg,
                      const QString& vCodigo, const QString& vDescricao);
