// zkButton: the push button of every dialog. It answers the dialog keys itself, before
// any key handler: Enter and Space press it (Enter elsewhere in the window presses no
// button of this kind, unless the window's layout marks one as its default), Esc presses the window's cancel button
// and the arrow keys move the focus to the previous (Left, Up) or next (Right, Down)
// control of the same container. EnterToTab is kept with the button, as every control
// of the library has it, but changes nothing here.
#pragma once

#include <QPushButton>

class TzkButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool EnterToTab READ enterToTab WRITE setEnterToTab)
    Q_PROPERTY(bool Cancel READ isCancel WRITE setCancel)

public:
    explicit TzkButton(QWidget* parent = nullptr);
    explicit TzkButton(const QString& text, QWidget* parent = nullptr);

    bool enterToTab() const { return m_enterToTab; }
    void setEnterToTab(bool value) { m_enterToTab = value; }
    /// The window's cancel button: Esc on any button of the window presses it.
    bool isCancel() const { return m_cancel; }
    void setCancel(bool value) { m_cancel = value; }

signals:
    /// Keys that are not dialog keys; setting key to 0 consumes it.
    void keyDown(int& key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_enterToTab = true;
    bool m_cancel = false;
};
