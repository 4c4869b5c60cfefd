#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>

class TImagensDao;
namespace platform::data {
class TStatementReuse;
}

// Small views of the stored pictures for the search results, kept by picture ID.
//
// Nothing is read while the operator scrolls: Pedir takes the IDs now in view and the texts are read
// through the store (on this thread, the connection's) a few rows at a time from a zero-delay timer, so
// the events waiting in between (the next scroll step) come first. IDs that left the view before their
// turn are not read at all. Each thumbnail is decoded at the smallest scale that still fills it, by this
// thread and the workers (one per core) together, and kept in a cache bounded in bytes; a
// row without a picture, or with one that cannot be read, is kept as an empty thumbnail, so it is not
// read again. A thumbnail that comes back after its row was forgotten is dropped.
class TMiniaturas : public QObject {
    Q_OBJECT
public:
    // The box a thumbnail fits in, its proportions kept: 64 pixels high, at most half again as wide.
    static constexpr int Altura = 64;
    static constexpr int LarguraMaxima = 96;
    // Rows read at each turn of the timer.
    static constexpr int Lote = 4;
    // The memory the thumbnails may take (a thumbnail of 96 x 64 takes 24 KB).
    static constexpr qint64 LimitePadrao = 32 * 1024 * 1024;

    // The store must outlive the loader.
    explicit TMiniaturas(TImagensDao* store, QObject* parent = nullptr);
    ~TMiniaturas() override;

    // The thumbnail of a picture once read (a null image for a row without a readable picture);
    // nullptr while it has not been read or after the cache let it go.
    const QImage* Miniatura(int id) const;
    // The pictures in view, in the order they should come; replaces what the previous call asked and
    // is still waiting. Pictures already kept are not read again.
    void Pedir(const QList<int>& ids);
    // Drops a picture's thumbnail (the row is gone), and every one whose ID is not in ids.
    void Esquecer(int id);
    void ManterSomente(const QList<int>& ids);
    // IDs asked whose thumbnails are not kept yet: waiting to be read, or being decoded.
    QList<int> Pendentes() const { return m_pendentes + m_decodificando.keys(); }

    // How many rows have been read from the store since the loader was made.
    qint64 Leituras() const { return m_leituras; }
    // Why the last read failed; empty when none did.
    const QString& UltimoErro() const { return m_ultimoErro; }
    // The bytes the kept thumbnails take, and the most they may take.
    qint64 Custo() const { return m_cache.totalCost(); }
    qint64 Limite() const { return m_cache.maxCost(); }
    void SetLimite(qint64 bytes) { m_cache.setMaxCost(bytes); }

    // The thumbnail of a stored picture text: the Base64 of a JPEG (decoded at a reduced scale) or of
    // another known format; a null image when the text is empty or not a readable picture.
    static QImage Gerar(const QByteArray& texto);

signals:
    // These pictures' thumbnails are now kept.
    void Prontas(const QList<int>& ids);

private:
    void lerLote();
    // Decodes the next picture waiting, on whichever thread calls it; false when none waits.
    bool decodificarUm();
    void guardar(int id, quint64 pedido, const QImage& miniatura);

    struct Decodificacao {
        int id = 0;
        quint64 pedido = 0;
        QByteArray texto;
    };

    TImagensDao* m_store;
    // Held from the first read of a screen to its last.
    std::unique_ptr<platform::data::TStatementReuse> m_reuso;
    QCache<int, QImage> m_cache;
    QList<int> m_pendentes;
    // Being decoded, each with the number of its request: a thumbnail is kept only while its ID still
    // waits for that very request.
    QHash<int, quint64> m_decodificando;
    quint64 m_ultimoPedido = 0;
    std::mutex m_filaTrava;
    std::deque<Decodificacao> m_fila;
    QThreadPool m_decodificadores;
    QTimer m_timer;
    qint64 m_leituras = 0;
    QString m_ultimoErro;
};
