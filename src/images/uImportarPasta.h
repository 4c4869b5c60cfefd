#pragma once

#include "images/Imagens.Importacao.h"

#include <QDialog>
#include <QImage>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TImagensDao;

// "Importar Pasta": the photos of a folder, each named by its product's code or barcode, reviewed in a
// grid (miniature with the proposed trim, file, code, description, type, situation) and stored together
// with "Salvar Todas". The pictures are decoded and compressed on a worker thread, one ahead of the one
// being stored; every database call stays on this window's thread. "Cancelar" stops between pictures and
// keeps what was stored. The largest side of the stored pictures is [IMAGEM] LADO_MAXIMO of pixadro.ini.
class TfrImportarPasta : public QDialog {
    Q_OBJECT
public:
    explicit TfrImportarPasta(QWidget* parent = nullptr);
    ~TfrImportarPasta() override;

    void btnPastaClick();
    void btnExaminarClick();
    void btnSalvarTodasClick();
    void btnCancelarClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TOpcoesImportacao opcoes() const;
    void mostrarLinha(int linha);
    void carregarMiniaturas();
    void desenharMiniatura(int linha);
    void habilitar();

    QLineEdit* edtPasta = nullptr;
    QPushButton* btnPasta = nullptr;
    QPushButton* btnExaminar = nullptr;
    QCheckBox* chkAparar = nullptr;
    QSpinBox* spnTolerancia = nullptr;
    QTableWidget* grdArquivos = nullptr;
    QProgressBar* pbProgresso = nullptr;
    QLabel* lblResumo = nullptr;
    QPushButton* btnSalvarTodas = nullptr;
    QPushButton* btnCancelar = nullptr;
    QPushButton* btnFechar = nullptr;

    std::unique_ptr<TImportacaoPasta> m_importacao;
    std::unique_ptr<TImagensDao> m_dao;
    std::vector<TItemImportacao> m_itens;
    // Small previews of the rows' pictures, upright; null where there is none.
    std::vector<QImage> m_previas;
    bool m_ocupado = false;
    bool m_cancelar = false;
};
