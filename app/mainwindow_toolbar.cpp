#include "mainwindow.h"

#include "profilemenu.h"

#include <QLabel>
#include <QLineEdit>
#include <QSizePolicy>
#include <QToolBar>

void MainWindow::buildToolbar()
{
    QToolBar* bar = addToolBar("top");
    bar->setMovable(false);
    bar->setStyleSheet("QToolBar{background:#EA6B22;spacing:8px;padding:4px 10px;} QLabel{color:white;} "
                       "QToolButton{color:white;}");

    bar->addWidget(new QLabel("<b style='font-size:15px;'>LumoraDraw</b>"));

    titleEdit = new QLineEdit;
    titleEdit->setPlaceholderText("Diagram title");
    titleEdit->setAccessibleName("Diagram title"); // the placeholder alone is only a description
    titleEdit->setFixedWidth(240);
    // Qt reads an eight-digit colour as #AARRGGBB, so the translucent white is spelt as rgba().
    titleEdit->setStyleSheet("background:rgba(255,255,255,51);color:white;border:none;padding:4px;");
    connect(titleEdit, &QLineEdit::textEdited, &document, &Document::setTitle);
    bar->addWidget(titleEdit);

    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    buildMenus(bar);
    bar->addWidget(ProfileMenu::makeButton(this, "Draw", "draw", "0.3.0"));
}
