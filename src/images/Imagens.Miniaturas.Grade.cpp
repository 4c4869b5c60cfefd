/*
 * Shows the thumbnails of a picture search in one column of its grid. The constructor puts a
 * delegate on that column and watches the viewport, the vertical scroll bar and the model. Each of
 * those triggers restarts one zero-interval single-shot timer, and when it fires the IDs of the
 * rows in view go to TMiniaturas::Pedir. Each Prontas signal repaints the viewport, and the
 * delegate then draws whatever thumbnail the cache holds for a row.
 */
#include "images/Imagens.Miniaturas.Grade.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

using platform::data::TClientDataSet;

namespace {

// Paints the cell as the grid paints the others (its row colours and selection), then the row's
// thumbnail in the middle when it has one.
class TDelegateMiniatura final : public QStyledItemDelegate {
public:
    TDelegateMiniatura(TMiniaturasGrade* dono, platform::widgets::TDataGrid* grade)
        : QStyledItemDelegate(grade), m_dono(dono), m_grade(grade) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The grid's own delegate paints the cell first, so it looks like the others before the
        // thumbnail is drawn on top.
        if (QAbstractItemDelegate* base = m_grade->itemDelegate())
            base->paint(painter, option, index);
        // A row without an ID gives -1, which finds nothing in the cache, just like a thumbnail
        // that is not loaded yet.
        const QImage* miniatura = m_dono->Miniaturas().Miniatura(m_dono->IdDaLinha(index.row()));
        if (!miniatura || miniatura->isNull())
            return;
        // Fitted into the cell minus a 2-pixel margin on each side and never enlarged. For
        // example, a 30x20 thumbnail in a 100x50 cell would scale to 69x46 but is bounded back to
        // 30x20, then centred.
        QRect alvo(QPoint(), miniatura->size()
                                 .scaled(option.rect.size() - QSize(4, 4), Qt::KeepAspectRatio)
                                 .boundedTo(miniatura->size()));
        alvo.moveCenter(option.rect.center());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(alvo, *miniatura);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Eight pixels wider and six taller than the largest thumbnail, matching the column width
        // from Coluna and the row height set in the constructor.
        return {TMiniaturas::LarguraMaxima + 8, TMiniaturas::Altura + 6};
    }

private:
    TMiniaturasGrade* m_dono;
    platform::widgets::TDataGrid* m_grade;
};

} // namespace

TMiniaturasGrade::TMiniaturasGrade(platform::widgets::TDataGrid* grade, int coluna, TImagensDao* store)
    : QObject(grade), m_grade(grade), m_vista(grade->viewport()), m_miniaturas(store) {
    setObjectName(QStringLiteral("MiniaturasPesquisa"));
    // The delegate is parented to the grid and calls back into this object for the cache and the
    // row IDs.
    grade->setItemDelegateForColumn(coluna, new TDelegateMiniatura(this, grade));
    grade->verticalHeader()->setDefaultSectionSize(TMiniaturas::Altura + 6);
    // The other columns keep their room.
    grade->setMinimumWidth(grade->minimumWidth() + Coluna().Width);
    // A zero-interval single-shot timer fires once the pending events are handled, so a burst of
    // scroll, resize and reset events leads to one Pedir. Calling start() while it is running only
    // restarts it.
    m_aposEventos.setSingleShot(true);
    m_aposEventos.setInterval(0);
    connect(&m_aposEventos, &QTimer::timeout, this, [this] { m_miniaturas.Pedir(IdsVisiveis()); });
    connect(&m_miniaturas, &TMiniaturas::Prontas, this, [this] { m_grade->viewport()->update(); });
    // qOverload picks the start() that takes no interval, since the signal's int argument is the
    // scroll value.
    connect(grade->verticalScrollBar(), &QScrollBar::valueChanged, &m_aposEventos, qOverload<>(&QTimer::start));
    m_vista->installEventFilter(this);
    // A new search or a refresh resets the grid's model (made for its dataset before this).
    if (QAbstractItemModel* modelo = grade->model()) {
        connect(modelo, &QAbstractItemModel::modelReset, this, &TMiniaturasGrade::aoTrocarLinhas);
        connect(modelo, &QAbstractItemModel::rowsRemoved, this, &TMiniaturasGrade::aoTrocarLinhas);
        connect(modelo, &QAbstractItemModel::rowsInserted, this, &TMiniaturasGrade::aoTrocarLinhas);
    }
    // Asks for the first rows once the events waiting now, such as the grid's layout, are done.
    m_aposEventos.start();
}

TMiniaturasGrade::~TMiniaturasGrade() = default;

platform::widgets::TDataGrid::TGridColumn TMiniaturasGrade::Coluna() {
    return {QString(), QStringLiteral("Imagem"), TMiniaturas::LarguraMaxima + 8};
}

int TMiniaturasGrade::IdDaLinha(int linha) const {
    const TClientDataSet* cds = m_grade->DataSet();
    // Grid rows are taken as rows of the dataset's view. -1 covers an inactive dataset, a row out
    // of range, a missing ID field and a value that is not an integer.
    if (!cds || !cds->Active() || linha < 0 || linha >= cds->ViewCount())
        return -1;
    const platform::data::TField* id = cds->FindField(QStringLiteral("ID"));
    if (!id || id->Index() < 0)
        return -1;
    bool ok = false;
    const int valor = cds->ViewValues(linha)[size_t(id->Index())].toInt(&ok);
    return ok ? valor : -1;
}

QList<int> TMiniaturasGrade::IdsVisiveis() const {
    QList<int> ids;
    // A hidden grid asks for nothing; its viewport's Show event restarts the timer later.
    if (!m_grade->isVisible() || !m_grade->model() || m_grade->model()->rowCount() == 0)
        return ids;
    const int primeira = m_grade->rowAt(0);
    if (primeira < 0)
        return ids;
    // rowAt gives -1 below the last row, so when the rows do not fill the viewport the model's
    // last row ends the range.
    int ultima = m_grade->rowAt(m_grade->viewport()->height() - 1);
    if (ultima < 0)
        ultima = m_grade->model()->rowCount() - 1;
    for (int linha = primeira; linha <= ultima; ++linha)
        if (const int id = IdDaLinha(linha); id >= 0)
            ids << id;
    return ids;
}

void TMiniaturasGrade::aoTrocarLinhas() {
    // A row that left the dataset (deleted, or another search) loses its thumbnail: its ID may come back
    // with another picture.
    QList<int> ids;
    const TClientDataSet* cds = m_grade->DataSet();
    // Every row of the dataset is kept, not only the rows in view, so scrolling back still finds
    // thumbnails already made while they stay in the cache.
    const int linhas = cds && cds->Active() ? cds->ViewCount() : 0;
    ids.reserve(linhas);
    for (int linha = 0; linha < linhas; ++linha)
        if (const int id = IdDaLinha(linha); id >= 0)
            ids << id;
    m_miniaturas.ManterSomente(ids);
    m_aposEventos.start();
}

bool TMiniaturasGrade::eventFilter(QObject* watched, QEvent* event) {
    // Compared, not asked of the grid: the viewport has events while the grid is being destroyed.
    if (watched == m_vista && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        m_aposEventos.start();
    return QObject::eventFilter(watched, event);
}
