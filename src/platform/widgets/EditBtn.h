#pragma once

#include <QLineEdit>

#include <functional>

class QToolButton;

namespace platform::widgets {

// An edit box with a button inside its right edge (the "..." button that opens a file dialog or a
// lookup). The text never runs under the button. Disabling the edit box disables its button too.
// The button takes no focus; from the keyboard, Alt+Down or F4 in the edit box presses it.
class TEditBtn : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditBtn(QWidget* parent = nullptr);

    // The embedded button; its object name is the edit box's name followed by "Btn".
    QToolButton* button() const { return m_button; }

    // Called when the button is pressed, after buttonClicked() is emitted.
    std::function<void()> OnBtnClick;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void buttonClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeButton();
    int buttonWidth() const;

    QToolButton* m_button = nullptr;
};

} // namespace platform::widgets
