#include "platform/widgets/Image.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform::widgets {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize TImage::sizeHint() const {
    return AutoSize && HasPicture() ? m_shown.size() : QSize(105, 105);
}

void TImage::SetPicture(const QImage& picture, const QByteArray& data) {
    m_picture = picture;
    m_data = picture.isNull() ? QByteArray() : data;
    scaleShown();
}

void TImage::SetZoom(double zoom) {
    if (!(zoom > 0) || zoom == m_zoom)
        return;
    m_zoom = zoom;
    scaleShown();
}

void TImage::scaleShown() {
    if (!HasPicture() || !AutoSize || m_zoom == 1.0) {
        m_shown = m_picture;
    } else {
        const QSize size(std::max(1, qRound(m_picture.width() * m_zoom)),
                         std::max(1, qRound(m_picture.height() * m_zoom)));
        m_shown = m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (AutoSize)
        resize(HasPicture() ? m_shown.size() : QSize(0, 0));
    updateGeometry();
    update();
}

QRect TImage::toShown(const QRect& r) const {
    if (m_shown.size() == m_picture.size())
        return r;
    const double sx = double(m_shown.width()) / m_picture.width();
    const double sy = double(m_shown.height()) / m_picture.height();
    const int left = int(std::floor(r.left() * sx)), top = int(std::floor(r.top() * sy));
    const int right = int(std::floor((r.left() + r.width()) * sx)),
              bottom = int(std::floor((r.top() + r.height()) * sy));
    return QRect(left, top, std::max(right - left, r.width() > 0 ? 1 : 0),
                 std::max(bottom - top, r.height() > 0 ? 1 : 0));
}

QRect TImage::pictureRect() const {
    if (!HasPicture())
        return {};
    if (AutoSize)
        return QRect(QPoint(0, 0), m_shown.size());
    QSize size = m_picture.size();
    if (Stretch)
        return rect();
    if (Proportional && (size.width() > width() || size.height() > height()))
        size = size.scaled(this->size(), Qt::KeepAspectRatio);
    QPoint origin(0, 0);
    if (Center)
        origin = QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
    return QRect(origin, size);
}

QPoint TImage::toPicture(const QPointF& p) const {
    const QRect r = pictureRect();
    if (r.isEmpty() || r.size() == m_picture.size())
        return p.toPoint() - r.topLeft();
    return QPoint(int(std::floor((p.x() - r.x()) * m_picture.width() / r.width())),
                  int(std::floor((p.y() - r.y()) * m_picture.height() / r.height())));
}

QRegion TImage::outlineBands(const QRect& r) const {
    if (r.isEmpty())
        return {};
    const QRect p = pictureRect();
    if (p.size() != m_shown.size())
        return QRegion(rect());
    const QRect o = toShown(r).translated(p.topLeft());
    QRegion bands;
    bands += QRect(o.left() - 1, o.top() - 1, o.width() + 2, 3);
    bands += QRect(o.left() - 1, o.bottom() - 1, o.width() + 2, 3);
    bands += QRect(o.left() - 1, o.top() - 1, 3, o.height() + 2);
    bands += QRect(o.right() - 1, o.top() - 1, 3, o.height() + 2);
    if (OutlineHandles)
        for (const QPoint& c : {o.topLeft(), o.topRight(), o.bottomLeft(), o.bottomRight()})
            bands += QRect(c - QPoint(4, 4), QSize(9, 9));
    return bands & rect();
}

void TImage::SetOutline(std::optional<QRect> outline) {
    if (outline)
        *outline = outline->normalized();
    if (outline == m_outline)
        return;
    QRegion dirty;
    if (m_outline)
        dirty += outlineBands(*m_outline);
    if (outline)
        dirty += outlineBands(*outline);
    m_outline = outline;
    m_lastUpdateArea = 0;
    for (const QRect& r : dirty)
        m_lastUpdateArea += qint64(r.width()) * r.height();
    if (!dirty.isEmpty())
        update(dirty);
}

void TImage::paintEvent(QPaintEvent* event) {
    if (!HasPicture()) {
        if (!EmptyText.isEmpty()) {
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(rect(), Qt::AlignCenter, EmptyText);
        }
        return;
    }
    QPainter painter(this);
    const QRect target = pictureRect();
    if (target.size() == m_shown.size()) {
        for (const QRect& r : event->region()) {
            const QRect part = r & target;
            if (!part.isEmpty())
                painter.drawImage(part, m_shown, part.translated(-target.topLeft()));
        }
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    }
    if (m_outline && !m_outline->isEmpty() && target.size() == m_shown.size()) {
        const QRect o = toShown(*m_outline).translated(target.topLeft());
        QPen pen(Qt::black, 0, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(o.left(), o.top(), o.width() - 1, o.height() - 1));
        if (OutlineHandles) {
            painter.setPen(Qt::black);
            painter.setBrush(Qt::white);
            const QRect r(o.left(), o.top(), o.width() - 1, o.height() - 1);
            for (const QPoint& c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                painter.drawRect(QRect(c - QPoint(3, 3), QSize(6, 6)));
        }
    }
}

bool TImage::inView(const QPoint& p) const {
    if (!rect().contains(p))
        return false;
    // Every parent up to the window clips the control (a scroll area's view, say).
    for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget())
        if (!w->parentWidget()->rect().contains(mapTo(w->parentWidget(), p)))
            return false;
    return true;
}

void TImage::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    const QPoint p = toPicture(event->position());
    if (OnMouseDown)
        OnMouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = toPicture(event->position());
    if (OnMouseMove)
        OnMouseMove(event->modifiers(), p.x(), p.y());
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton && inView(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    const QPoint p = toPicture(event->position());
    // The release is reported also when the click's handler fails.
    struct ReportRelease {
        TImage* image;
        QMouseEvent* event;
        QPoint p;
        ~ReportRelease() {
            if (image->OnMouseUp)
                image->OnMouseUp(event->button(), event->modifiers(), p.x(), p.y());
        }
    } reportRelease{this, event, p};
    if (click && OnClick)
        OnClick();
}

void TImage::dragEnterEvent(QDragEnterEvent* event) {
    if (OnDropFile && event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty() &&
        event->mimeData()->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void TImage::dropEvent(QDropEvent* event) {
    if (!OnDropFile || !event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty())
        return;
    const QUrl url = event->mimeData()->urls().first();
    if (!url.isLocalFile())
        return;
    event->acceptProposedAction();
    OnDropFile(url.toLocalFile());
}

} // namespace platform::widgets
