#include "images/uImportarPasta.h"

#include "images/Imagens.Controller.Dao.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"
#include "platform/imaging/JpegImage.h"
#include "platform/imaging/PictureTools.h"
#include "platform/widgets/Application.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>

using platform::widgets::Guarded;

namespace {

enum Coluna { ColMiniatura, ColArquivo, ColCodigo, ColDescricao, ColTipo, ColSituacao, Colunas };

constexpr int LarguraMiniatura = 112;
constexpr int AlturaMiniatura = 84;
// The side of the preview kept for each row (and on which the proposed trim is found).
constexpr int LadoPrevia = 224;
// Previews are read from files up to this size; a larger file keeps an empty miniature.
constexpr qint64 LimitePrevia = 64LL * 1024 * 1024;

QPushButton* botao(const QString& texto, const char* nome, QWidget* parent) {
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(QLatin1String(nome));
    b->setAutoDefault(false);
    b->setMinimumHeight(32);
    return b;
}

QColor corSituacao(TSituacaoImportacao s) {
    switch (s) {
    case TSituacaoImportacao::Pronta:
        return QColor(0x1F, 0x5F, 0x9F);
    case TSituacaoImportacao::Salva:
        return QColor(0x2E, 0x7D, 0x32);
    case TSituacaoImportacao::JaTemImagem:
        return QColor(0x60, 0x60, 0x60);
    default:
        return QColor(0xB0, 0x30, 0x20);
    }
}

// Work started on workers by iniciar(k) for k = 0 .. n - 1, at most one per core at a time, and its
// results handed in order to entregar(k, result) on this thread, the window answering while it waits.
// iniciar runs on this thread, so it may read the window's rows; the work itself must not. Once
// cancelada is set nothing more starts and nothing more is handed; the work already started is waited for.
template <class Iniciar, class Entregar>
void emOrdem(int n, Iniciar iniciar, Entregar entregar, const bool& cancelada) {
    using Futuro = decltype(iniciar(0));
    const int simultaneas = std::max(1, QThread::idealThreadCount());
    std::deque<Futuro> emCurso;
    int proxima = 0;
    auto completar = [&] {
        while (proxima < n && int(emCurso.size()) < simultaneas && !cancelada)
            emCurso.push_back(iniciar(proxima++));
    };
    completar();
    for (int k = 0; !emCurso.empty(); ++k) {
        while (emCurso.front().wait_for(std::chrono::milliseconds(15)) != std::future_status::ready)
            QApplication::processEvents(QEventLoop::AllEvents, 15);
        auto resultado = emCurso.front().get();
        emCurso.pop_front();
        if (cancelada)
            break;
        // The next one starts before this one is handled: the workers never wait for this thread.
        completar();
        entregar(k, resultado);
        if (cancelada)
            break;
    }
    for (Futuro& f : emCurso)
        f.wait();
}

// The preview of a file: decoded at a reduced scale, on a worker. Empty when it cannot be read.
QImage previaDe(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly) || f.size() > LimitePrevia)
        return {};
    try {
        const QImage previa = platform::imaging::decodeJpegScaled(f.read(LimitePrevia), QSize(LadoPrevia, LadoPrevia),
                                                                  platform::imaging::Damaged::Accept);
        return previa.scaled(LadoPrevia, LadoPrevia, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } catch (const std::exception&) {
        // A picture that cannot be previewed keeps an empty miniature; saving will say why.
        return {};
    }
}

// A worker's picture: the JPEG to store or why there is none.
struct Preparada {
    QByteArray jpeg;
    QString erro;
};

Preparada preparar(const QString& caminho, const TOpcoesImportacao& opcoes, qint64 limite) {
    Preparada p;
    try {
        p.jpeg = TImportacaoPasta::PrepararImagem(caminho, opcoes, limite);
    } catch (const std::exception& e) {
        p.erro = platform::errorMessage(e);
    }
    return p;
}

} // namespace

TfrImportarPasta::TfrImportarPasta(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frImportarPasta"));
    setWindowTitle(QStringLiteral("Importar Pasta"));
    resize(1100, 680);

    auto* v = new QVBoxLayout(this);
    auto* gPasta = new QGroupBox(QStringLiteral("Pasta das fotos"), this);
    auto* hp = new QHBoxLayout(gPasta);
    edtPasta = new QLineEdit(gPasta);
    edtPasta->setObjectName(QStringLiteral("edtPasta"));
    edtPasta->setPlaceholderText(QStringLiteral("Fotos com o código ou o código de barras do produto no nome"));
    btnPasta = botao(QStringLiteral("Escolher..."), "btnPasta", gPasta);
    btnExaminar = botao(QStringLiteral("Examinar"), "btnExaminar", gPasta);
    hp->addWidget(edtPasta, 1);
    hp->addWidget(btnPasta);
    hp->addWidget(btnExaminar);
    v->addWidget(gPasta);

    auto* ho = new QHBoxLayout;
    chkAparar = new QCheckBox(QStringLiteral("Aparar o fundo uniforme em volta do produto"), this);
    chkAparar->setObjectName(QStringLiteral("chkAparar"));
    auto* lblTolerancia = new QLabel(QStringLiteral("Tolerância:"), this);
    lblTolerancia->setObjectName(QStringLiteral("lblTolerancia"));
    spnTolerancia = new QSpinBox(this);
    spnTolerancia->setObjectName(QStringLiteral("spnTolerancia"));
    spnTolerancia->setRange(0, 255);
    spnTolerancia->setValue(TOpcoesImportacao{}.tolerancia);
    lblTolerancia->setBuddy(spnTolerancia);
    ho->addWidget(chkAparar);
    ho->addSpacing(16);
    ho->addWidget(lblTolerancia);
    ho->addWidget(spnTolerancia);
    ho->addStretch(1);
    v->addLayout(ho);

    grdArquivos = new QTableWidget(0, Colunas, this);
    grdArquivos->setObjectName(QStringLiteral("grdArquivos"));
    grdArquivos->setHorizontalHeaderLabels({QStringLiteral("Miniatura"), QStringLiteral("Arquivo"),
                                            QStringLiteral("Código"), QStringLiteral("Descrição"),
                                            QStringLiteral("Tipo"), QStringLiteral("Situação")});
    grdArquivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdArquivos->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdArquivos->setIconSize(QSize(LarguraMiniatura, AlturaMiniatura));
    grdArquivos->verticalHeader()->setDefaultSectionSize(AlturaMiniatura + 6);
    grdArquivos->verticalHeader()->setVisible(false);
    grdArquivos->setColumnWidth(ColMiniatura, LarguraMiniatura + 12);
    grdArquivos->setColumnWidth(ColArquivo, 200);
    grdArquivos->setColumnWidth(ColCodigo, 90);
    grdArquivos->setColumnWidth(ColDescricao, 300);
    grdArquivos->setColumnWidth(ColTipo, 50);
    grdArquivos->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(grdArquivos, 1);

    pbProgresso = new QProgressBar(this);
    pbProgresso->setObjectName(QStringLiteral("pbProgresso"));
    pbProgresso->setRange(0, 1);
    pbProgresso->setValue(0);
    v->addWidget(pbProgresso);
    lblResumo = new QLabel(this);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    lblResumo->setWordWrap(true);
    v->addWidget(lblResumo);

    auto* hb = new QHBoxLayout;
    btnSalvarTodas = botao(QStringLiteral("Salvar Todas"), "btnSalvarTodas", this);
    btnCancelar = botao(QStringLiteral("Cancelar"), "btnCancelar", this);
    btnFechar = botao(QStringLiteral("Fechar"), "btnFechar", this);
    hb->addStretch(1);
    hb->addWidget(btnSalvarTodas);
    hb->addWidget(btnCancelar);
    hb->addWidget(btnFechar);
    v->addLayout(hb);

    m_importacao = std::make_unique<TImportacaoPasta>();
    m_dao = std::make_unique<TImagensDao>();

    connect(btnPasta, &QPushButton::clicked, this, Guarded(this, &TfrImportarPasta::btnPastaClick));
    connect(btnExaminar, &QPushButton::clicked, this, Guarded(this, &TfrImportarPasta::btnExaminarClick));
    connect(edtPasta, &QLineEdit::returnPressed, this, Guarded(this, &TfrImportarPasta::btnExaminarClick));
    connect(btnSalvarTodas, &QPushButton::clicked, this, Guarded(this, &TfrImportarPasta::btnSalvarTodasClick));
    connect(btnCancelar, &QPushButton::clicked, this, Guarded(this, &TfrImportarPasta::btnCancelarClick));
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
    auto redesenhar = [this] {
        for (int i = 0; i < grdArquivos->rowCount(); ++i)
            desenharMiniatura(i);
    };
    connect(chkAparar, &QCheckBox::toggled, this, redesenhar);
    connect(spnTolerancia, &QSpinBox::valueChanged, this, redesenhar);
    habilitar();
}

TfrImportarPasta::~TfrImportarPasta() = default;

TOpcoesImportacao TfrImportarPasta::opcoes() const {
    TOpcoesImportacao o;
    o.aparar = chkAparar->isChecked();
    o.tolerancia = spnTolerancia->value();
    o.ladoMaximo = TImportacaoPasta::LadoMaximoConfigurado();
    return o;
}

void TfrImportarPasta::habilitar() {
    bool prontas = false;
    for (const TItemImportacao& item : m_itens)
        prontas = prontas || item.situacao == TSituacaoImportacao::Pronta;
    edtPasta->setEnabled(!m_ocupado);
    btnPasta->setEnabled(!m_ocupado);
    btnExaminar->setEnabled(!m_ocupado);
    chkAparar->setEnabled(!m_ocupado);
    spnTolerancia->setEnabled(!m_ocupado);
    btnSalvarTodas->setEnabled(!m_ocupado && prontas);
    btnCancelar->setEnabled(m_ocupado);
    btnFechar->setEnabled(!m_ocupado);
}

void TfrImportarPasta::btnPastaClick() {
    const QString pasta = QFileDialog::getExistingDirectory(this, QStringLiteral("Pasta das fotos"), edtPasta->text());
    if (pasta.isEmpty())
        return;
    edtPasta->setText(QDir::toNativeSeparators(pasta));
    btnExaminarClick();
}

void TfrImportarPasta::btnExaminarClick() {
    if (m_ocupado)
        return;
    grdArquivos->setRowCount(0);
    m_itens.clear();
    m_previas.clear();
    lblResumo->clear();
    pbProgresso->setRange(0, 1);
    pbProgresso->setValue(0);
    try {
        m_itens = m_importacao->Examinar(edtPasta->text().trimmed());
    } catch (...) {
        habilitar();
        throw;
    }
    m_previas.assign(m_itens.size(), QImage());
    grdArquivos->setRowCount(int(m_itens.size()));
    for (int i = 0; i < int(m_itens.size()); ++i)
        mostrarLinha(i);
    QMap<QString, int> contagem;
    for (const TItemImportacao& item : m_itens)
        ++contagem[TextoSituacao(item.situacao)];
    QStringList partes;
    for (auto it = contagem.cbegin(); it != contagem.cend(); ++it)
        partes << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    QString resumo = m_itens.empty() ? QStringLiteral("Nenhuma foto JPEG nesta pasta.")
                                     : QStringLiteral("%1 fotos (%2).").arg(m_itens.size()).arg(partes.join(", "));
    if (m_importacao->ExcedeuLimite())
        resumo += QStringLiteral(" Só as primeiras %1 fotos foram listadas.").arg(TImportacaoPasta::MaxArquivos);
    lblResumo->setText(resumo);
    carregarMiniaturas();
    habilitar();
}

void TfrImportarPasta::mostrarLinha(int linha) {
    const TItemImportacao& item = m_itens[size_t(linha)];
    auto celula = [&](int coluna, const QString& texto) {
        QTableWidgetItem* c = grdArquivos->item(linha, coluna);
        if (!c) {
            c = new QTableWidgetItem;
            grdArquivos->setItem(linha, coluna, c);
        }
        c->setText(texto);
        return c;
    };
    celula(ColArquivo, item.arquivo);
    celula(ColCodigo, item.codigo);
    celula(ColDescricao, item.descricao);
    celula(ColTipo, item.tipo);
    QString situacao = TextoSituacao(item.situacao);
    if (!item.erro.isEmpty())
        situacao += QStringLiteral(": ") + item.erro;
    QTableWidgetItem* s = celula(ColSituacao, situacao);
    s->setForeground(corSituacao(item.situacao));
    s->setToolTip(situacao);
}

void TfrImportarPasta::carregarMiniaturas() {
    m_ocupado = true;
    habilitar();
    emOrdem(
        int(m_itens.size()),
        [this](int i) {
            const TItemImportacao& item = m_itens[size_t(i)];
            const bool legivel =
                item.situacao != TSituacaoImportacao::MuitoGrande && item.situacao != TSituacaoImportacao::NaoJpeg;
            return std::async(std::launch::async, [caminho = legivel ? item.caminho : QString()] {
                return caminho.isEmpty() ? QImage() : previaDe(caminho);
            });
        },
        [this](int i, QImage& previa) {
            m_previas[size_t(i)] = std::move(previa);
            desenharMiniatura(i);
            QApplication::processEvents();
        },
        m_cancelar);
    m_ocupado = false;
    m_cancelar = false;
}

void TfrImportarPasta::desenharMiniatura(int linha) {
    if (linha < 0 || size_t(linha) >= m_previas.size())
        return;
    QImage miniatura(LarguraMiniatura, AlturaMiniatura, QImage::Format_RGB32);
    miniatura.fill(QColor(0xEE, 0xEE, 0xEE));
    const QImage& previa = m_previas[size_t(linha)];
    if (!previa.isNull()) {
        const QSize tamanho = previa.size().scaled(miniatura.size(), Qt::KeepAspectRatio);
        const QRect destino(QPoint((LarguraMiniatura - tamanho.width()) / 2, (AlturaMiniatura - tamanho.height()) / 2),
                            tamanho);
        QPainter p(&miniatura);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(destino, previa);
        if (chkAparar->isChecked()) {
            const QRect area = TImportacaoPasta::AreaAparada(previa, opcoes());
            const double sx = double(destino.width()) / previa.width(), sy = double(destino.height()) / previa.height();
            const QRectF r(destino.x() + area.x() * sx, destino.y() + area.y() * sy, area.width() * sx,
                           area.height() * sy);
            p.setPen(QPen(QColor(0xE5, 0x39, 0x35), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(1, 1, -1, -1));
        }
    }
    QTableWidgetItem* c = grdArquivos->item(linha, ColMiniatura);
    if (!c) {
        c = new QTableWidgetItem;
        grdArquivos->setItem(linha, ColMiniatura, c);
    }
    c->setData(Qt::DecorationRole, QPixmap::fromImage(miniatura));
}

void TfrImportarPasta::btnSalvarTodasClick() {
    if (m_ocupado)
        return;
    std::vector<int> prontas;
    for (int i = 0; i < int(m_itens.size()); ++i)
        if (m_itens[size_t(i)].situacao == TSituacaoImportacao::Pronta)
            prontas.push_back(i);
    if (prontas.empty())
        return;
    m_ocupado = true;
    m_cancelar = false;
    habilitar();
    lblResumo->setText(QStringLiteral("Salvando..."));
    pbProgresso->setRange(0, int(prontas.size()));
    pbProgresso->setValue(0);
    const TOpcoesImportacao o = opcoes();
    const qint64 limite = m_importacao->LimiteBytes;

    int salvas = 0;
    QStringList falhas;
    // The workers prepare the next pictures while this thread stores the current one.
    auto iniciar = [&](int k) {
        return std::async(std::launch::async, preparar, m_itens[size_t(prontas[size_t(k)])].caminho, o, limite);
    };
    auto guardar = [&](int posicao, Preparada& atual) {
        const size_t k = size_t(posicao);
        TItemImportacao& item = m_itens[size_t(prontas[k])];
        bool ok = false;
        if (atual.erro.isEmpty()) {
            ok = TImportacaoPasta::Salvar(*m_dao, item, atual.jpeg);
            if (!ok)
                item.erro = m_dao->UltimoErro();
        } else {
            item.erro = atual.erro;
        }
        if (ok) {
            item.situacao = TSituacaoImportacao::Salva;
            ++salvas;
        } else {
            item.situacao = TSituacaoImportacao::Falhou;
            falhas << QStringLiteral("%1: %2").arg(item.arquivo, item.erro);
            // The main picture was not stored: the product's next picture takes its place.
            if (item.tipo == QLatin1String("PR"))
                for (size_t j = k + 1; j < prontas.size(); ++j)
                    if (m_itens[size_t(prontas[j])].codigo == item.codigo) {
                        m_itens[size_t(prontas[j])].tipo = item.tipo;
                        mostrarLinha(prontas[j]);
                        break;
                    }
        }
        mostrarLinha(prontas[k]);
        grdArquivos->scrollToItem(grdArquivos->item(prontas[k], ColArquivo));
        pbProgresso->setValue(int(k + 1));
        QApplication::processEvents();
    };
    emOrdem(int(prontas.size()), iniciar, guardar, m_cancelar);
    const bool cancelada = m_cancelar;
    m_ocupado = false;
    m_cancelar = false;

    QMap<QString, int> ignoradas;
    int pendentes = 0;
    for (const TItemImportacao& item : m_itens) {
        if (item.situacao == TSituacaoImportacao::Pronta)
            ++pendentes;
        else if (item.situacao != TSituacaoImportacao::Salva && item.situacao != TSituacaoImportacao::Falhou)
            ++ignoradas[TextoSituacao(item.situacao)];
    }
    QStringList relatorio;
    relatorio << (cancelada ? QStringLiteral("Importação cancelada.") : QStringLiteral("Importação concluída."));
    relatorio << QStringLiteral("Imagens salvas: %1.").arg(salvas);
    if (pendentes > 0)
        relatorio << QStringLiteral("Não salvas por causa do cancelamento: %1.").arg(pendentes);
    for (auto it = ignoradas.cbegin(); it != ignoradas.cend(); ++it)
        relatorio << QStringLiteral("Ignoradas (%1): %2.").arg(it.key()).arg(it.value());
    if (!falhas.isEmpty()) {
        relatorio << QStringLiteral("Não salvas por erro: %1.").arg(falhas.size());
        const int mostradas = std::min<int>(int(falhas.size()), 10);
        for (int i = 0; i < mostradas; ++i)
            relatorio << QStringLiteral("  ") + falhas[i];
        if (falhas.size() > mostradas)
            relatorio << QStringLiteral("  ... e mais %1.").arg(falhas.size() - mostradas);
    }
    lblResumo->setText(relatorio.join(QLatin1Char(' ')));
    habilitar();
    platform::messages().Msg(platform::MsgStyle::Information, relatorio.join(QLatin1Char('\n')));
}

void TfrImportarPasta::btnCancelarClick() {
    if (m_ocupado)
        m_cancelar = true;
}

void TfrImportarPasta::closeEvent(QCloseEvent* event) {
    // While pictures are being stored the window stays; "Cancelar" stops them first.
    if (m_ocupado) {
        m_cancelar = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrImportarPasta::reject() {
    if (m_ocupado) {
        m_cancelar = true;
        return;
    }
    QDialog::reject();
}
