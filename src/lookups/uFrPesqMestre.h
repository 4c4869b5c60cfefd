#pragma once

#include "common/Generico.controller.lib.h"
#include "platform/core/MessageService.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/widgets/DataGrid.h"
#include "registry/uDmPesquisa.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "platform/core/Errors.h"

#include <memory>

// The base lookup form: a search text box and button on top, the results grid, a status panel with the
// count, and a hidden OK button. Escape closes without a choice; Enter in the search text moves to the
// grid; Enter in a grid or a double click on the results chooses the current row.
class TfrPesqMestre : public QDialog {
    Q_OBJECT
public:
    explicit TfrPesqMestre(QWidget* parent = nullptr);
    ~TfrPesqMestre() override;

    QFrame* pnlTopo;
    QLineEdit* edtConteudo;
    QToolButton* btnPesquisar;
    platform::widgets::TDataGrid* EvDBGrid3D1;
    platform::data::TDataSource dtsPesquisa{nullptr, false};
    QLabel* pnlTotal;
    QPushButton* btnOK;
    QMenu* menuGridPesquisa;
    QAction* InserirColuna;
    QAction* DeletarColuna;
    QAction* SalvarConfiguracao;
    platform::TMsgComponent msg;
    TLib Lib;

    // The status panel's text for a count of rows.
    static QString TextoTotal(int registros);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs once, the first time the dialog shows.
    virtual void FormShow();
    // A grid whose Enter chooses the current row.
    void escolheComEnter(QWidget* grid);

private:
    bool m_mostrado = false;
};

// ---- routines the lookups share ----------------------------------------------------------------------

// A fresh dialog of the class vClasse: a T (or a class derived from it) with an invokable constructor that
// takes the parent widget. Another class raises.
template <class T = QDialog> std::unique_ptr<T> fCriarDialogo(const QMetaObject& vClasse, QWidget* vPai = nullptr) {
    QObject* objeto = vClasse.newInstance(Q_ARG(QWidget*, vPai));
    std::unique_ptr<T> dialogo(qobject_cast<T*>(objeto));
    if (!dialogo) {
        delete objeto;
        throw platform::Exception(QStringLiteral("%1 is not a dialog of the expected kind").arg(vClasse.className()));
    }
    return dialogo;
}

// Shows the column chooser of class vClasse for the grid: its list holds CAMPO and NOMECAMPO (as DESCRICAO)
// of the search's PESQUISAS rows marked TELA = 'S'.
void pAdicionarColunas(const QMetaObject& vClasse, platform::widgets::TDataGrid* vGrid, const QString& vPesquisa);

// For every field, in field order, index definitions "a" + field (ascending) and "d" + field (descending).
int fCriaIndiceColunas(platform::data::TClientDataSet& vCds);
// Removes every index definition and clears the active index.
int fDestroiIndiceColunas(platform::data::TClientDataSet& vCds);
// Sorts by the field: ascending unless it already is, then descending.
int fOrganizaColunas(platform::data::TClientDataSet& vCds, const QString& vCampo);
// Fills an empty combo box with an empty item and the captions of the search's columns offered for
// searching (PESQUISAS.PESQ = 'S'), in caption order; a filled one is left alone.
void fPreencheCombo(const QString& vPesquisa, QComboBox* vCombo);
// A pattern match of a column with a named parameter whose value comes from fPadraoComeca or fPadraoContem:
// the wildcards of the typed text are plain characters, so a text is found or not found as typed.
QString fCondicaoPadrao(const QString& vColuna, const QString& vParametro);
QString fPadraoComeca(const QString& vTexto);
QString fPadraoContem(const QString& vTexto);
// Loads the grid's column collection from name + ".txt" when that file exists.
void pCarregarGrid(platform::widgets::TDataGrid* vGrid, const QString& vNome);
// Saves the grid's column collection to name + ".txt".
void pSalvarGrid(platform::widgets::TDataGrid* vGrid, const QString& vNome);
