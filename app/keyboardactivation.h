#pragma once

#include <QObject>

class QWidget;

// Lets the keyboard do what a click does on every button below a widget: Enter and Return press
// a button (outside dialogs Qt leaves that to Space alone), and Down opens a button's menu.
class KeyboardActivation : public QObject {
    Q_OBJECT
public:
    // Watches the buttons below `root` as they are now; the filter is a child of `root`.
    static void install(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
