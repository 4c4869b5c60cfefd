#include "images/Imagens.Miniaturas.h"

#include "images/Imagens.Controller.Dao.h"
#include "platform/core/Errors.h"
#include "platform/imaging/Base64.h"
#include "platform/imaging/JpegImage.h"

#include <QSet>
#include <QThread>

#include <algorithm>

namespace {

// An empty thumbnail still costs its entry.
constexpr qint64 CustoMinimo = 64;

} // namespace

TMiniaturas::TMiniaturas(TImagensDao* store, QObject* parent) : QObject(parent), m_store(store) {
    m_cache.setMaxCost(LimitePadrao);
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TMiniaturas::lerLote);
    m_decodificadores.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TMiniaturas::~TMiniaturas() {
    // The workers post to this object: none may still run when it goes.
    {
        const std::lock_guard<std::mutex> trava(m_filaTrava);
        m_fila.clear();
    }
    m_decodificadores.clear();
    m_decodificadores.waitForDone();
}

const QImage* TMiniaturas::Miniatura(int id) const {
    return m_cache.object(id);
}

void TMiniaturas::Pedir(const QList<int>& ids) {
    m_pendentes.clear();
    for (int id : ids)
        if (!m_cache.contains(id) && !m_pendentes.contains(id) && !m_decodificando.contains(id))
            m_pendentes << id;
    if (m_pendentes.isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

void TMiniaturas::Esquecer(int id) {
    m_cache.remove(id);
    m_pendentes.removeAll(id);
    m_decodificando.remove(id);
}

void TMiniaturas::ManterSomente(const QList<int>& ids) {
    const QSet<int> manter(ids.begin(), ids.end());
    for (int id : m_cache.keys())
        if (!manter.contains(id))
            m_cache.remove(id);
    m_pendentes.removeIf([&manter](int id) { return !manter.contains(id); });
    m_decodificando.removeIf([&manter](const auto& it) { return !manter.contains(it.key()); });
}

QImage TMiniaturas::Gerar(const QByteArray& texto) {
    using namespace platform::imaging;
    if (texto.isEmpty())
        return {};
    const std::optional<QByteArray> bytes = base64Decode(texto);
    if (!bytes || bytes->isEmpty())
        return {};
    QImage imagem;
    try {
        imagem = isJpeg(*bytes) ? decodeJpegScaled(*bytes, QSize(0, Altura), Damaged::Accept)
                                : loadPicture(*bytes, Damaged::Accept);
    } catch (const EInvalidGraphic&) {
        return {};
    }
    if (imagem.isNull())
        return {};
    const QSize caixa(LarguraMaxima, Altura);
    QSize tamanho = imagem.size().scaled(caixa, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // A picture smaller than the box keeps its size.
    if (imagem.width() <= caixa.width() && imagem.height() <= caixa.height())
        tamanho = imagem.size();
    QImage miniatura =
        tamanho == imagem.size() ? imagem : imagem.scaled(tamanho, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return miniatura.convertToFormat(QImage::Format_RGB32);
}

void TMiniaturas::lerLote() {
    const QList<int> lote = m_pendentes.mid(0, Lote);
    m_pendentes.remove(0, lote.size());
    if (lote.isEmpty())
        return;
    QHash<int, QByteArray> textos;
    try {
        // The reads of one screen share their statement and transaction, up to the last of them.
        if (!m_reuso)
            m_reuso = m_store->ReusoDeLeituras();
        textos = m_store->fLerImagens(lote);
    } catch (const std::exception& e) {
        // Thumbnails are an aid: the cells stay empty and the next scroll asks again. The search itself
        // tells the operator when the database fails.
        m_pendentes.clear();
        m_reuso.reset();
        m_ultimoErro = platform::errorMessage(e);
        return;
    }
    if (m_pendentes.isEmpty())
        m_reuso.reset();
    m_ultimoErro.clear();
    m_leituras += lote.size();
    {
        const std::lock_guard<std::mutex> trava(m_filaTrava);
        for (int id : lote) {
            const quint64 pedido = ++m_ultimoPedido;
            m_decodificando.insert(id, pedido);
            m_fila.push_back({id, pedido, textos.value(id)});
        }
    }
    // The workers and this thread take the pictures from one queue. This thread reads the rows first;
    // once nothing is left to read it decodes too, as it is awake already while a worker may take a
    // while to wake.
    for (qsizetype i = 0; i < lote.size(); ++i)
        m_decodificadores.start([this] { decodificarUm(); });
    if (!m_pendentes.isEmpty()) {
        m_timer.start();
        return;
    }
    while (decodificarUm()) {
    }
}

bool TMiniaturas::decodificarUm() {
    Decodificacao d;
    {
        const std::lock_guard<std::mutex> trava(m_filaTrava);
        if (m_fila.empty())
            return false;
        d = std::move(m_fila.front());
        m_fila.pop_front();
    }
    const QImage miniatura = Gerar(d.texto);
    QMetaObject::invokeMethod(
        this, [this, d = std::move(d), miniatura] { guardar(d.id, d.pedido, miniatura); }, Qt::QueuedConnection);
    return true;
}

void TMiniaturas::guardar(int id, quint64 pedido, const QImage& miniatura) {
    const auto it = m_decodificando.constFind(id);
    if (it == m_decodificando.cend() || it.value() != pedido)
        return;
    m_decodificando.erase(it);
    m_cache.insert(id, new QImage(miniatura), std::max<qint64>(miniatura.sizeInBytes(), CustoMinimo));
    emit Prontas({id});
}
