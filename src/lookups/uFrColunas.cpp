#include "lookups/uFrColunas.h"

#include "common/ColorNames.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/DataGrid.h"
#include "receivables/uDmRegras.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

platform::widgets::TDataGrid* vGridDestino = nullptr;

using platform::widgets::Guarded;
using platform::widgets::TDataGrid;

namespace {

// Sky blue, the odd-row colour when the configuration names none.
constexpr qint32 corLinhaImparPadrao = 0xF0CAA6;

} // namespace

TfrColunas::TfrColunas(QWidget* parent) : QDialog(parent ? parent : QApplication::activeWindow()) {
    setObjectName(QStringLiteral("frColunas"));
    setWindowTitle(QStringLiteral("Adicionar novos campos"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    gridConfigColunas = new TDataGrid(this);
    gridConfigColunas->setObjectName(QStringLiteral("gridConfigColunas"));
    gridConfigColunas->horizontalHeader()->setSectionsClickable(false);
    gridConfigColunas->SetDataSet(&dmRegras->cdsColunas);
    gridConfigColunas->SetColumns({{QStringLiteral("CAMPO"), QStringLiteral("Campo"), 120},
                                   {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), 370}});
    gridConfigColunas->installEventFilter(this);

    btnPesquisar = new QPushButton(QStringLiteral("Pesquisar"), this);
    btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
    btnPesquisar->setToolTip(QStringLiteral("Pesquisar colunas"));
    btnFechar = new QPushButton(QStringLiteral("Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setToolTip(QStringLiteral("Fechar tela"));
    // Enter belongs to the grid: no button answers it for the dialog.
    for (QPushButton* b : {btnPesquisar, btnFechar}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* botoes = new QHBoxLayout;
    botoes->addWidget(btnPesquisar);
    botoes->addStretch();
    botoes->addWidget(btnFechar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridConfigColunas);
    layout->addLayout(botoes);
    resize(540, 360);

    InputQuery = [this](const QString& ACaption, const QString& APrompt, QString& Value) {
        bool ok = false;
        const QString texto = QInputDialog::getText(this, ACaption, APrompt, QLineEdit::Normal, Value, &ok);
        if (ok)
            Value = texto;
        return ok;
    };

    // "Pesquisar" has no effect.
    connect(btnFechar, &QPushButton::clicked, this, Guarded(this, &TfrColunas::btnFecharClick));
    connect(gridConfigColunas, &QAbstractItemView::doubleClicked, this,
            Guarded(this, &TfrColunas::gridConfigColunasDblClick));
}

void TfrColunas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Guarded(this, &TfrColunas::FormShow)();
}

bool TfrColunas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == gridConfigColunas && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded(this, &TfrColunas::gridConfigColunasDblClick)();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrColunas::FormShow() {
    const QString cor = fLerConfig(QStringLiteral("SISTEMA"), QStringLiteral("CORGRID"));
    gridConfigColunas->SetColorOdd(cor.isEmpty() ? platform::ColorValueToQColor(corLinhaImparPadrao)
                                                 : platform::StringToColor(cor));
    gridConfigColunas->setFocus();
}

void TfrColunas::gridConfigColunasDblClick() {
    auto& cds = dmRegras->cdsColunas;
    if (!cds.Active() || cds.IsEmpty() || !vGridDestino)
        return;
    const QString campo = cds.FieldByName("CAMPO").AsString();
    QString titulo = cds.FieldByName("DESCRICAO").AsString();
    if (!InputQuery(QStringLiteral("Defina o nome da coluna"), QStringLiteral("Nome:"), titulo))
        return;
    vGridDestino->AppendColumn(campo, titulo);
}

void TfrColunas::btnFecharClick() {
    close();
}
