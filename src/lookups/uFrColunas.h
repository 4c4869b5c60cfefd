#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;

namespace platform::widgets {
class TDataGrid;
}

// The column chooser: lists the columns of the rules module's column list (dmRegras->cdsColunas) and, on a
// double click or Enter on a row, asks for a caption and appends that column to the target grid
// (vGridDestino). It stays open for further columns until "Fechar" or the close box.
class TfrColunas : public QDialog {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrColunas(QWidget* parent = nullptr);

    platform::widgets::TDataGrid* gridConfigColunas = nullptr;
    QPushButton* btnPesquisar = nullptr;
    QPushButton* btnFechar = nullptr;

    // The input box: shows the prompt with the proposed text in Value and answers whether the operator
    // confirmed, with the text entered in Value. Tests put their own answer here.
    std::function<bool(const QString& ACaption, const QString& APrompt, QString& Value)> InputQuery;

    // Odd rows in the stored colour SISTEMA/CORGRID (sky blue when it is empty), focus in the grid.
    void FormShow();
    // Asks for the caption of the current row's column and appends the column to the target grid.
    void gridConfigColunasDblClick();
    void btnFecharClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The grid the chooser appends columns to; set by whoever shows the chooser. The chooser adds nothing
// while it is empty.
extern platform::widgets::TDataGrid* vGridDestino;
