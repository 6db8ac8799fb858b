/*
 * Puts one shared event filter on each button under a root widget. That filter turns an unmodified
 * Enter or Return into a click and Down into opening a tool button's menu; any other key passes on
 * to the button.
 */
#include "keyboardactivation.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

void KeyboardActivation::install(QWidget* root)
{
    auto* filter = new KeyboardActivation(root);
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // A button the keyboard can press must also be reachable with Tab.
        if (!(button->focusPolicy() & Qt::TabFocus))
            button->setFocusPolicy(Qt::StrongFocus);
        button->installEventFilter(filter);
    }
}

bool KeyboardActivation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Any modifier other than the keypad flag, which keypad Enter carries, leaves the key
    // untouched.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    auto* tool = qobject_cast<QToolButton*>(watched);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Every watched object was found as a QAbstractButton, so the cast gives a button here.
        button->click();
        return true;
    case Qt::Key_Down:
        if (tool && tool->menu()) {
            tool->showMenu();
            return true;
        }
        // Down on a button without a menu passes on unchanged.
        return false;
    default:
        return false;
    }
}
