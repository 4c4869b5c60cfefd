#include "platform/widgets/EditBtn.h"

#include <QEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

namespace platform::widgets {

TEditBtn::TEditBtn(QWidget* parent) : QLineEdit(parent), m_button(new QToolButton(this)) {
    m_button->setText(QStringLiteral("..."));
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAutoRaise(false);
    connect(m_button, &QToolButton::clicked, this, [this] {
        emit buttonClicked();
        if (OnBtnClick)
            OnBtnClick();
    });
    // The button is named after its edit box, so that it can be found like every other control.
    connect(this, &QObject::objectNameChanged, m_button,
            [this](const QString& name) { m_button->setObjectName(name + QStringLiteral("Btn")); });
    placeButton();
}

int TEditBtn::buttonWidth() const {
    const int inner = QLineEdit::sizeHint().height() - 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    return qMax(inner, m_button->fontMetrics().horizontalAdvance(m_button->text()) + 10);
}

QSize TEditBtn::sizeHint() const {
    QSize size = QLineEdit::sizeHint();
    size.rwidth() += buttonWidth();
    return size;
}

QSize TEditBtn::minimumSizeHint() const {
    QSize size = QLineEdit::minimumSizeHint();
    size.rwidth() += buttonWidth();
    return size;
}

void TEditBtn::placeButton() {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int width = buttonWidth();
    m_button->setGeometry(this->width() - frame - width, frame, width, height() - 2 * frame);
    setTextMargins(0, 0, width, 0);
}

void TEditBtn::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeButton();
}

void TEditBtn::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        placeButton();
}

void TEditBtn::keyPressEvent(QKeyEvent* event) {
    const bool altDown = event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier;
    const bool f4 = event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier;
    if ((altDown || f4) && m_button->isEnabled()) {
        m_button->click();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace platform::widgets
