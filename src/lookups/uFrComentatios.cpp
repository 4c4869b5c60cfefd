#include "lookups/uFrComentatios.h"

#include "lookups/uFrPesqMestre.h"

#include "common/uBiblioteca.h"
#include "platform/core/Errors.h"
#include "platform/core/TextHelpers.h"
#include "platform/widgets/Application.h"
#include "receivables/uDmRegras.h"

#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

TfrComentarios* frComentarios = nullptr;

using platform::data::TDataSetState;
using platform::data::TFieldType;
using platform::widgets::Guarded;

namespace {

bool editando(const platform::data::TClientDataSet& cds) {
    return cds.State() == TDataSetState::dsEdit || cds.State() == TDataSetState::dsInsert;
}

// The printout's measures, in millimetres.
constexpr double margem = 6.35;
constexpr double alturaCabecalho = 26.7;
constexpr double alturaDetalhe = 252.0;
constexpr double alturaTitulo = 10.0;
constexpr double respiro = 2.0; // between a frame and its text

QFont fonte(const QString& familia, int pontos, bool negrito) {
    QFont f(familia);
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

} // namespace

TfrComentarios::TfrComentarios(QWidget* parent) : QDialog(parent ? parent : QApplication::activeWindow()) {
    setObjectName(QStringLiteral("frComentarios"));
    setWindowTitle(QStringLiteral("Comentários / Observações"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    grpIdentificacao = new QGroupBox(QStringLiteral("IDENTIFICAÇÂO"), this);
    grpIdentificacao->setObjectName(QStringLiteral("grpIdentificacao"));
    grpIdentificacao->setEnabled(false);
    edtCodigo = new QLineEdit(grpIdentificacao);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    edtNome = new QLineEdit(grpIdentificacao);
    edtNome->setObjectName(QStringLiteral("edtNome"));
    auto* identificacao = new QHBoxLayout(grpIdentificacao);
    identificacao->addWidget(edtCodigo, 1);
    identificacao->addWidget(edtNome, 4);

    DBTEXTO = new QPlainTextEdit(this);
    DBTEXTO->setObjectName(QStringLiteral("DBTEXTO"));
    DBTEXTO->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    btnSalvar = new QPushButton(QStringLiteral("Salvar"), this);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnSalvar->setToolTip(QStringLiteral("Salvar Comentários/Observações"));
    btnFechar = new QPushButton(QStringLiteral("Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setToolTip(QStringLiteral("Fechar Tela"));
    btnImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    btnImprimir->setToolTip(QStringLiteral("Imprimir Comentários/Observações"));
    for (QPushButton* b : {btnSalvar, btnFechar, btnImprimir})
        b->setAutoDefault(false);

    auto* botoes = new QHBoxLayout;
    botoes->addWidget(btnImprimir);
    botoes->addStretch();
    botoes->addWidget(btnSalvar);
    botoes->addWidget(btnFechar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpIdentificacao);
    layout->addWidget(DBTEXTO, 1);
    layout->addLayout(botoes);
    resize(560, 400);

    cdsImpressao.AddField(QStringLiteral("CODIGO"), TFieldType::ftString, 10);
    cdsImpressao.AddField(QStringLiteral("NOME"), TFieldType::ftString, 80);
    cdsImpressao.AddField(QStringLiteral("TEXTO"), TFieldType::ftMemo);

    VisualizarImpressao = [this](QPrinter& printer) {
        QPrintPreviewDialog preview(&printer, this);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter* p) { Guarded([this, p] { pImprimirRelatorio(p); })(); });
        preview.exec();
    };

    connect(btnSalvar, &QPushButton::clicked, this, Guarded(this, &TfrComentarios::btnSalvarClick));
    connect(btnFechar, &QPushButton::clicked, this, Guarded(this, &TfrComentarios::btnFecharClick));
    connect(btnImprimir, &QPushButton::clicked, this, Guarded(this, &TfrComentarios::btnImprimirClick));
    connect(DBTEXTO, &QPlainTextEdit::textChanged, this, Guarded(this, &TfrComentarios::DBTEXTOChange));
}

void TfrComentarios::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Guarded(this, &TfrComentarios::FormShow)();
}

void TfrComentarios::FormShow() {
    const auto& cds = dmRegras->cdsComentarios;
    const QString texto = cds.Active() ? cds.FieldByName("TEXTO").AsString() : QString();
    const QSignalBlocker semEco(DBTEXTO);
    DBTEXTO->setPlainText(texto);
    DBTEXTO->setFocus();
}

void TfrComentarios::DBTEXTOChange() {
    auto& cds = dmRegras->cdsComentarios;
    if (!cds.Active())
        return;
    // As a data control does: typing puts the row into edit.
    if (!editando(cds)) {
        if (cds.IsEmpty())
            return;
        cds.Edit();
    }
    cds.FieldByName("TEXTO").SetAsString(DBTEXTO->toPlainText());
}

void TfrComentarios::btnSalvarClick() {
    auto& cds = dmRegras->cdsComentarios;
    if (editando(cds))
        cds.Post();
    if (cds.ApplyUpdates(0) > 0)
        cds.CancelUpdates();
    accept();
}

void TfrComentarios::btnFecharClick() {
    reject();
}

void TfrComentarios::btnImprimirClick() {
    const QString texto = DBTEXTO->toPlainText();
    if (platform::Trim(texto).isEmpty()) {
        msg.Warning(QStringLiteral("Não há conteúdo para imprimir."));
        return;
    }
    cdsImpressao.CreateDataSet();
    cdsImpressao.Append();
    cdsImpressao.FieldByName("CODIGO").SetAsString(edtCodigo->text());
    cdsImpressao.FieldByName("NOME").SetAsString(edtNome->text());
    cdsImpressao.FieldByName("TEXTO").SetAsString(texto);
    cdsImpressao.Post();

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(margem, margem, margem, margem), QPageLayout::Millimeter);
    VisualizarImpressao(printer);
}

void TfrComentarios::pImprimirRelatorio(QPrinter* printer) const {
    QPainter painter;
    if (!painter.begin(printer))
        throw platform::Exception(QStringLiteral("Não foi possível iniciar a impressão."));
    pDesenharPagina(painter, QRectF(QPointF(0, 0), printer->pageRect(QPrinter::DevicePixel).size()));
    painter.end();
}

void TfrComentarios::pDesenharPagina(QPainter& painter, const QRectF& area) const {
    if (!cdsImpressao.Active() || cdsImpressao.IsEmpty())
        return;
    const QString codigo = cdsImpressao.FieldByName("CODIGO").AsString();
    const QString nome = cdsImpressao.FieldByName("NOME").AsString();
    const QString texto = cdsImpressao.FieldByName("TEXTO").AsString();

    const double porMmX = painter.device()->logicalDpiX() / 25.4;
    const double porMmY = painter.device()->logicalDpiY() / 25.4;
    auto ret = [&](double x, double y, double largura, double altura) {
        return QRectF(area.left() + x * porMmX, area.top() + y * porMmY, largura * porMmX, altura * porMmY);
    };
    const double largura = area.width() / porMmX;

    painter.save();
    painter.setPen(QPen(Qt::black, std::max(1.0, 0.3 * porMmX)));
    painter.setBrush(Qt::NoBrush);

    // Header band: the framed title, then the product's code and name.
    const QRectF titulo = ret(0, 0, largura, alturaTitulo);
    painter.drawRect(titulo);
    painter.setFont(fonte(QStringLiteral("Times New Roman"), 16, true));
    painter.drawText(titulo, Qt::AlignCenter, QStringLiteral("COMENTÁRIOS / OBSERVAÇÕES"));

    const double recuo = 20.0; // where the values start
    struct Linha {
        QString rotulo, valor;
        double topo;
    } linhas[] = {{QStringLiteral("CÓDIGO:"), codigo, 13.0}, {QStringLiteral("NOME:"), nome, 19.0}};
    for (const Linha& l : linhas) {
        painter.setFont(fonte(QStringLiteral("Arial"), 9, true));
        painter.drawText(ret(respiro, l.topo, recuo - respiro, 5.0), Qt::AlignLeft | Qt::AlignVCenter, l.rotulo);
        painter.setFont(fonte(QStringLiteral("Arial"), 9, false));
        painter.drawText(ret(recuo, l.topo, largura - recuo, 5.0), Qt::AlignLeft | Qt::AlignVCenter, l.valor);
    }

    // Detail band: the comment in its frame, cut where the page ends.
    const double altura = std::min(alturaDetalhe, area.height() / porMmY - alturaCabecalho);
    const QRectF quadro = ret(0, alturaCabecalho, largura, altura);
    painter.drawRect(quadro);
    painter.setFont(fonte(QStringLiteral("Arial"), 9, false));
    painter.drawText(quadro.adjusted(respiro * porMmX, respiro * porMmY, -respiro * porMmX, -respiro * porMmY),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, texto);
    painter.restore();
}

int pAbrirComentarios(const QMetaObject& vClasse, TfrComentarios*& vForm, const QString& vNrInteg,
                      const QString& vCodigo, const QString& vDescricao) {
    std::unique_ptr<TfrComentarios> form = fCriarDialogo<TfrComentarios>(vClasse, QApplication::activeWindow());
    // The reference holds the dialog only while this routine runs.
    struct Referencia {
        TfrComentarios*& ref;
        ~Referencia() { ref = nullptr; }
    } referencia{vForm};
    vForm = form.get();

    form->edtCodigo->setText(vCodigo);
    form->edtNome->setText(vDescricao);

    auto& cds = dmRegras->cdsComentarios;
    cds.Close();
    cds.Params.ParamByName("nr_integ").SetAsString(vNrInteg);
    cds.Open();
    if (!cds.IsEmpty()) {
        cds.Edit();
    } else {
        cds.Append();
        cds.FieldByName("NR_INTEG").SetAsString(vNrInteg);
    }

    if (form->exec() == QDialog::Accepted)
        fGravaRegistros(cds);
    else
        cds.Close();
    return 0;
}
