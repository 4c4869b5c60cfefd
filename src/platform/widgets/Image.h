#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform::widgets {

// An image control: shows one picture and keeps, beside its pixels, the bytes the picture writes
// to a stream (a JPEG file, say) when it has them.
//
// AutoSize makes the control take its picture's size (inside a scroll area the picture is never
// stretched); Center places a smaller picture in the middle; Proportional shrinks a larger picture to
// fit, keeping its shape; Stretch fills the control. Painting touches only the exposed part.
//
// An outline (a dotted black rectangle, one pixel wide, drawn from its top-left corner up to but not
// including its right and bottom edges) is an overlay over the picture: changing it repaints thin
// bands around the old and the new outline, never the whole picture.
//
// Mouse events are reported in the picture's pixels (for AutoSize, the control's coordinates). A click
// is a left-button press and release both over the visible part of the control (inside a scroll area,
// a release beyond the view is outside); it comes before the release is reported.
//
// Without a picture the control shows EmptyText, when it has one, in the middle.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    bool AutoSize = false;
    bool Center = false;
    bool Proportional = false;
    bool Stretch = false;
    QString EmptyText;
    // Small squares on the outline's corners, for an outline that can be moved and resized.
    bool OutlineHandles = false;

    bool HasPicture() const { return !m_picture.isNull(); }
    const QImage& Picture() const { return m_picture; }
    // The picture as it writes itself to a stream; empty when it has no such form.
    const QByteArray& PictureData() const { return m_data; }
    void SetPicture(const QImage& picture, const QByteArray& data = {});
    void ClearPicture() { SetPicture(QImage()); }

    // With AutoSize, the scale the picture is shown at (1: its own size); shown from a copy scaled once
    // with a smooth filter. Mouse events and the outline stay in the picture's own pixels at any zoom.
    void SetZoom(double zoom);
    double Zoom() const { return m_zoom; }

    // The outline from (x0, y0) to (x1, y1), corners in any order; nothing to remove it.
    void SetOutline(std::optional<QRect> outline);
    std::optional<QRect> Outline() const { return m_outline; }
    // Area in pixels of what the last outline change asked to repaint.
    qint64 LastOutlineUpdateArea() const { return m_lastUpdateArea; }

    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseUp;
    std::function<void()> OnClick;
    // A file dropped on the control; without a handler nothing may be dropped.
    std::function<void(const QString& path)> OnDropFile;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Where the picture is drawn in the control.
    QRect pictureRect() const;
    QPoint toPicture(const QPointF& p) const;
    // Whether a point of the control lies in its part that its parents let through.
    bool inView(const QPoint& p) const;
    QRegion outlineBands(const QRect& r) const;
    // A rectangle of the picture's pixels where it is shown.
    QRect toShown(const QRect& r) const;
    void scaleShown();

    QImage m_picture;
    // What is drawn: the picture itself, or its copy at the zoom.
    QImage m_shown;
    double m_zoom = 1.0;
    QByteArray m_data;
    std::optional<QRect> m_outline;
    qint64 m_lastUpdateArea = 0;
    bool m_pressed = false;
};

} // namespace platform::widgets
