#include "Imagens.View.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TFrImagensSistema* FrImagensSistema = nullptr;

TFrImagensSistema::TFrImagensSistema(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FrImagensSistema"));
    setWindowTitle(QStringLiteral("Sistema de Tratamento e Cadastro de Imagens"));
    resize(1024, 700);

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* coluna = new QWidget(central);
    coluna->setObjectName(QStringLiteral("pnlMenu"));
    coluna->setFixedWidth(200);
    coluna->setAutoFillBackground(true);
    coluna->setStyleSheet(QStringLiteral("#pnlMenu { background: #698DB1; } QPushButton { color: white; border: none; "
                                         "padding: 12px; text-align: left; font-weight: bold; } "
                                         "QPushButton:disabled { color: #C9D6E3; }"));
    auto* botoes = new QVBoxLayout(coluna);
    auto botao = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, coluna);
        b->setObjectName(QLatin1String(name));
        b->setFlat(true);
        // The picture pages come with the image registry; until then the buttons stay off.
        b->setEnabled(false);
        botoes->addWidget(b);
        return b;
    };
    botao("btnNovo", QStringLiteral("Adicionar Imagem"));
    botao("btnPesquisar", QStringLiteral("Pesquisar Imagens"));
    botao("btnVideos", QStringLiteral("      Videos"));
    botao("SpeedButton2", QStringLiteral("   Manual"));
    botoes->addStretch(1);
    auto* fechar = botao("btnFechar", QStringLiteral("Fechar"));
    fechar->setEnabled(true);
    connect(fechar, &QPushButton::clicked, this, &QWidget::close);

    PageControl1 = new QStackedWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* tabInicio = new QWidget(PageControl1);
    tabInicio->setObjectName(QStringLiteral("tabInicio"));
    auto* inicio = new QVBoxLayout(tabInicio);
    auto* titulo = new QLabel(QStringLiteral("Tratamento e Cadastro de Imagens"), tabInicio);
    titulo->setAlignment(Qt::AlignCenter);
    QFont f = titulo->font();
    f.setPointSize(24);
    f.setBold(true);
    titulo->setFont(f);
    titulo->setStyleSheet(QStringLiteral("color: #41658A;"));
    inicio->addWidget(titulo);
    PageControl1->addWidget(tabInicio);

    row->addWidget(coluna);
    row->addWidget(PageControl1, 1);
    setCentralWidget(central);
}
