#include "profilemenu.h"

#include "apiclient.h"
#include "request.h"
#include "session.h"
#include "signinrenewal.h"
#include "tokenstore.h"
#include "updatecheck.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

const QString kDefaultAccent = QStringLiteral("#2F6FED");

QString buttonSheet(const QString& c)
{
    return QString("QToolButton{background:%1;color:white;font-weight:bold;border:none;border-radius:14px;"
                   "min-width:28px;max-width:28px;min-height:28px;max-height:28px;}"
                   "QToolButton::menu-indicator{image:none;}"
                   // The tool bar is orange: a white ring marks keyboard focus on it.
                   "QToolButton:focus{border:2px solid white;}")
        .arg(c);
}

QString appSheet(const QString& c)
{
    return QString("QTabBar::tab:selected{color:%1;border-bottom:2px solid %1;}"
                   "QPushButton#loPrimary{background:%1;color:white;}")
        .arg(c);
}

QString planSheet(const QString& c)
{
    return QString("color:%1;font-size:11px;font-weight:bold;").arg(c);
}

// Grey for secondary text: the light palette's grey would sink into a dark palette's menu.
QString mutedColour(const QWidget* on)
{
    return on->palette().color(QPalette::Window).lightness() < 128 ? QStringLiteral("#b0b0b0")
                                                                   : QStringLiteral("#777");
}

QString swatchSheet(const QString& c)
{
    return QString("QToolButton{background:%1;border:none;border-radius:10px;"
                   "min-width:20px;max-width:20px;min-height:20px;max-height:20px;}")
        .arg(c);
}

// The menu's widgets that change after it is built.
struct AccountWidgets {
    QToolButton* button;
    QWidgetAction* header;
    QLabel* nameLabel;
    QLabel* emailLabel;
    QLabel* planLabel;
};

void buildHeader(QMenu* menu, const AccountWidgets& w)
{
    auto* panel = new QWidget(menu);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(w.nameLabel);
    layout->addWidget(w.emailLabel);
    layout->addWidget(w.planLabel);
    w.header->setDefaultWidget(panel);
}

QWidgetAction* themePanel(QMenu* menu, const AccountWidgets& w, const QString& appName)
{
    auto* panel = new QWidget(menu);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel("Theme");
    caption->setStyleSheet(QString("color:%1;font-size:10px;margin-left:12px;").arg(mutedColour(menu)));
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 4, 12, 8);
    for (const ProfileMenu::Accent& accent : ProfileMenu::kAccents) {
        const QString color = QString::fromLatin1(accent.color);
        auto* swatch = new QToolButton;
        swatch->setToolTip(QString::fromLatin1(accent.name));
        swatch->setAccessibleName(QString("Theme: %1").arg(QString::fromLatin1(accent.name)));
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setStyleSheet(swatchSheet(color));
        QObject::connect(swatch, &QToolButton::clicked, w.button, [w, color, appName] {
            qApp->setStyleSheet(appSheet(color));
            w.button->setStyleSheet(buttonSheet(color));
            w.planLabel->setStyleSheet(planSheet(color));
            QSettings("LumoraOffice", appName).setValue("accent", color);
        });
        row->addWidget(swatch);
    }
    layout->addLayout(row);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(panel);
    return action;
}

// The button shows only initials; a screen reader says whose account it is.
QString accountButtonName(const QString& name)
{
    return QString("Account: %1").arg(name);
}

// A screen reader sees the menu's header as one item and reads only its text, never the labels
// inside: the text says who is signed in, with the address and the plan.
QString headerText(const AccountWidgets& w)
{
    QStringList parts;
    for (const QLabel* label : { w.nameLabel, w.emailLabel, w.planLabel })
        if (!label->text().isEmpty())
            parts << label->text();
    return parts.join(", ");
}

void fillIn(const AccountWidgets& w, const QJsonObject& answer)
{
    const QJsonObject user = answer.value("user").toObject();
    const QString name = user.value("name").toString();
    const QString email = user.value("email").toString();
    QString plan = answer.value("plan_label").toString();
    if (answer.value("lumoraoffice").toObject().value("included").toBool())
        plan += QStringLiteral("  \u00B7  LumoraOffice included");

    if (!name.isEmpty())
        w.nameLabel->setText(name);
    // Known from here on, the address fills in the sign-in dialog should the sign-in end.
    if (Session::accountEmail.isEmpty())
        Session::accountEmail = email;
    w.emailLabel->setText(email);
    w.planLabel->setText(plan);
    w.button->setText(ProfileMenu::initialsOf(name, email));
    w.button->setAccessibleName(accountButtonName(w.nameLabel->text()));
    w.header->setText(headerText(w));
}

// The first character as the user sees it: a letter outside the basic plane is two UTF-16 units.
QString firstLetter(const QString& piece)
{
    return piece.left(piece.at(0).isHighSurrogate() ? 2 : 1);
}

void relaunchApplication()
{
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    QCoreApplication::quit();
}

} // namespace

std::function<void()> ProfileMenu::relaunch = relaunchApplication;

QWidget* ProfileMenu::makeButton(
    QWidget* parent, const QString& appName, const QString& appKey, const QString& version)
{
    auto* button = new QToolButton(parent);
    button->setText("U");
    button->setToolTip("Account");
    button->setCursor(Qt::PointingHandCursor);
    button->setPopupMode(QToolButton::InstantPopup);

    const QString stored = QSettings("LumoraOffice", appName).value("accent").toString();
    const QString accent = stored.isEmpty() ? kDefaultAccent : stored;
    button->setStyleSheet(buttonSheet(accent));
    if (!stored.isEmpty())
        qApp->setStyleSheet(appSheet(accent));

    auto* menu = new QMenu(button);
    // Name, address and plan come from the service: shown exactly as sent, never read as markup.
    const AccountWidgets w { button, new QWidgetAction(menu), new QLabel("User"), new QLabel, new QLabel };
    w.nameLabel->setTextFormat(Qt::PlainText);
    button->setAccessibleName(accountButtonName(w.nameLabel->text()));
    // The menu lives inside the orange tool bar, whose white label colour would otherwise
    // reach the name and make it invisible on the menu's light background.
    w.nameLabel->setStyleSheet("color:palette(window-text);font-weight:bold;");
    w.emailLabel->setTextFormat(Qt::PlainText);
    w.emailLabel->setStyleSheet(QString("color:%1;font-size:11px;").arg(mutedColour(menu)));
    w.planLabel->setTextFormat(Qt::PlainText);
    w.planLabel->setStyleSheet(planSheet(accent));

    buildHeader(menu, w);
    w.header->setText(headerText(w));
    menu->addAction(w.header);
    // Only after the user cancelled the sign-in dialog: the way back to saving.
    QAction* signIn = menu->addAction("Sign in");
    QObject::connect(signIn, &QAction::triggered, button,
        [button] { SignInRenewal::instance()->renew(RenewalPrompt::Always, button, [](bool) {}); });
    QObject::connect(menu, &QMenu::aboutToShow, signIn, [signIn] {
        signIn->setVisible(SignInRenewal::instance()->state() == SignInRenewal::State::Declined);
    });
    signIn->setVisible(false);
    menu->addSeparator();
    QObject::connect(menu->addAction("Profile settings"), &QAction::triggered, button,
        [] { QDesktopServices::openUrl(QUrl(Session::apiBase() + "/account")); });
    QObject::connect(menu->addAction("Check for updates"), &QAction::triggered, parent,
        [parent, appKey, version] { UpdateCheck::start(parent, appKey, version); });
    menu->addAction(themePanel(menu, w, appName));
    menu->addSeparator();
    QObject::connect(menu->addAction("Sign out"), &QAction::triggered, button, [] { signOut(); });
    button->setMenu(menu);

    const auto fetchAccount = [parent, w] {
        requestObject("GET", "/api/me").then(parent, [w](const ApiResult<QJsonObject>& answer) {
            fillIn(w, answer.value);
        });
    };
    fetchAccount();
    // A new sign-in may be another account's, and the details may not have arrived at all.
    QObject::connect(SignInRenewal::instance(), &SignInRenewal::signedInAgain, button, fetchAccount);
    return button;
}

QString ProfileMenu::initialsOf(QString name, const QString& email)
{
    if (name.trimmed().isEmpty())
        name = email.section('@', 0, 0);
    static const QRegularExpression separators("[ ._-]+");
    const QStringList pieces = name.split(separators, Qt::SkipEmptyParts);
    const QString first = pieces.size() > 0 ? firstLetter(pieces.at(0)) : QStringLiteral("U");
    const QString second = pieces.size() > 1 ? firstLetter(pieces.at(1)) : QString();
    return (first + second).toUpper();
}

void ProfileMenu::signOut()
{
    // The service ends the session first, so the token is worthless wherever a copy survives;
    // when it can't be reached, this computer forgets the sign-in all the same.
    const auto forget = [] {
        Session::token.clear();
        TokenStore::forget();
        relaunch();
    };
    if (Session::token.isEmpty())
        forget();
    else
        ApiClient().logout().then(
            QCoreApplication::instance(), [forget](const ApiResult<QJsonObject>&) { forget(); });
}
