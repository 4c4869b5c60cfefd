#pragma once

#include "lookups/uFrPesqMestre.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

#include <functional>

// The product lookup: searches the search module's product dataset as the operator types, by code,
// description, barcode or manufacturer reference; the caller reads the chosen row after OK.
class TfrPesqProdutos : public TfrPesqMestre {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrPesqProdutos(QWidget* parent = nullptr);
    ~TfrPesqProdutos() override;

    QRadioButton* rbCodigo;
    QRadioButton* rbDescricao;
    QRadioButton* rbCdBarra;
    QRadioButton* rbFabricante;
    QRadioButton* rbProduto;
    QRadioButton* rbMatPrima;
    QRadioButton* rbInicio;
    QRadioButton* rbparte;
    QCheckBox* ckIncremental;
    QLineEdit* edtTabela;
    QLabel* lblTipo;
    QFrame* pnlApl;
    platform::widgets::TDataGrid* EvDBGrid3D2;
    QAction* InserirComentario;
    // The main picture this program stored for the current product, beside the results.
    QLabel* imgProduto;

    // The search, as the search button and every change of the text run it.
    void acPesquisa();
    void btnPesquisarClick();

protected:
    void FormShow() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InserirComentarioClick();
    void SalvarConfiguracaoClick();
    void EvDBGrid3D2DblClick();
    void ordenar(platform::widgets::TDataGrid* grade, int coluna);
    // Reads the current product's main picture when the current product changed.
    void mostrarFoto();
    QString m_codigoDaFoto;
    bool m_fotoLida = false;
};
