#include "auth.h"
#include "commandline.h"
#include "crypto.h"
#include "diagramdocument.h"
#include "passwordprompt.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace lumora {

namespace {

bool plausibleEmail(const QString& email)
{
    // 254 characters are the most an address can have in mail; sign-in relies on it.
    static const QRegularExpression form("^[^@\\s]+@[^@\\s]+$");
    return email.size() <= 254 && form.match(email).hasMatch();
}

int usage(const QCommandLineParser& parser, const QString& message)
{
    std::fprintf(stderr, "lumora-server: %s\n%s", qPrintable(message), qPrintable(parser.helpText()));
    return 2;
}

bool readFile(const QString& path, QByteArray* content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return true;
}

Stored<UserRecord> findUser(Store& store, const QString& email)
{
    const Stored<UserRecord> user = store.userByEmail(normalizedEmail(email));
    if (user.status == StoreStatus::NotFound)
        fail(QStringLiteral("There is no account for %1.").arg(email));
    else if (!user.ok())
        fail(QStringLiteral("The database could not be read."));
    return user;
}

int addUser(Store& store, const QCommandLineParser& parser)
{
    const QString email = normalizedEmail(parser.value("email"));
    const QString name = parser.value("name").trimmed();
    if (!plausibleEmail(email) || name.isEmpty())
        return usage(
            parser, QStringLiteral("user add needs --email with an e-mail address and a non-empty --name."));
    QString password;
    QString error;
    if (!readNewPassword(&password, &error))
        return fail(error);
    if (const QString problem = passwordProblem(password); !problem.isEmpty())
        return fail(problem);
    const QString hash = hashPassword(password);
    if (hash.isEmpty())
        return fail(QStringLiteral("The password could not be hashed."));
    const StoreStatus status = store.addUser(
        UserRecord { randomId(), email, name, parser.value("plan"), parser.isSet("suite-included"), hash });
    if (status == StoreStatus::Duplicate)
        return fail(QStringLiteral("An account for %1 already exists.").arg(email));
    if (status != StoreStatus::Ok)
        return fail(QStringLiteral("The account could not be stored."));
    std::printf("Added the account %s.\n", qPrintable(email));
    return 0;
}

int changePassword(Store& store, const QCommandLineParser& parser)
{
    const Stored<UserRecord> user = findUser(store, parser.value("email"));
    if (!user.ok())
        return 1;
    QString password;
    QString error;
    if (!readNewPassword(&password, &error))
        return fail(error);
    if (const QString problem = passwordProblem(password); !problem.isEmpty())
        return fail(problem);
    const QString hash = hashPassword(password);
    // Whoever knew the old password may hold a token made with it: those sessions end here.
    if (hash.isEmpty() || store.setPasswordHash(user.value.id, hash) != StoreStatus::Ok
        || store.revokeTokens(user.value.id) != StoreStatus::Ok)
        return fail(QStringLiteral("The password could not be changed."));
    std::printf("Changed the password of %s and signed out its sessions.\n", qPrintable(user.value.email));
    return 0;
}

int listSessions(Store& store, const QCommandLineParser& parser)
{
    const Stored<UserRecord> user = findUser(store, parser.value("email"));
    if (!user.ok())
        return 1;
    const Stored<QList<SignInSession>> sessions = store.sessions(user.value.id, nowMicros());
    if (!sessions.ok())
        return fail(QStringLiteral("The database could not be read."));
    if (sessions.value.isEmpty())
        std::printf("%s has no open sessions.\n", qPrintable(user.value.email));
    // Sessions from before these times were kept read as made and used at time 0.
    const auto time = [](qint64 micros) { return micros > 0 ? isoTime(micros) : QStringLiteral("-"); };
    for (const SignInSession& session : sessions.value)
        std::printf("created %s\tlast used %s\texpires %s\t%s\n", qPrintable(time(session.createdAt)),
            qPrintable(time(session.lastUsedAt)), qPrintable(time(session.expiresAt)),
            session.clientLabel.isEmpty() ? "-" : qPrintable(session.clientLabel));
    return 0;
}

int signOutEverywhere(Store& store, const QCommandLineParser& parser)
{
    const Stored<UserRecord> user = findUser(store, parser.value("email"));
    if (!user.ok())
        return 1;
    if (store.revokeTokens(user.value.id) != StoreStatus::Ok)
        return fail(QStringLiteral("The sessions could not be ended."));
    std::printf("Signed out every session of %s.\n", qPrintable(user.value.email));
    return 0;
}

int listUsers(Store& store)
{
    const Stored<QList<UserRecord>> users = store.users();
    if (!users.ok())
        return fail(QStringLiteral("The database could not be read."));
    for (const UserRecord& user : users.value)
        std::printf("%s\t%s\t%s\t%s\n", qPrintable(user.email), qPrintable(user.name),
            qPrintable(user.planLabel), user.suiteIncluded ? "suite included" : "-");
    return 0;
}

} // namespace

int runUserCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Manages accounts. Passwords are read from standard input, never from the "
        "command line.");
    parser.addPositionalArgument("user add|passwd|list|sessions|signout", "What to do.");
    parser.addOption({ "email", "The account's e-mail address.", "E" });
    parser.addOption({ "name", "The account holder's name (user add).", "N" });
    parser.addOption({ "plan", "Plan text shown in the app (user add).", "TEXT", "Personal" });
    parser.addOption({ "suite-included", "The plan includes LumoraOffice (user add)." });
    addStoreOptions(parser);
    int exitCode = 0;
    if (!parseCommand(parser, arguments, &exitCode))
        return exitCode;
    const QString action = parser.positionalArguments().value(1);
    static const QStringList actions { "add", "passwd", "list", "sessions", "signout" };
    if (!actions.contains(action))
        return usage(parser, QStringLiteral("user needs one of add, passwd, list, sessions or signout."));
    std::unique_ptr<Store> store = openStoreFromOptions(parser);
    if (!store)
        return 1;
    if (action == "add")
        return addUser(*store, parser);
    if (action == "passwd")
        return changePassword(*store, parser);
    if (action == "sessions")
        return listSessions(*store, parser);
    if (action == "signout")
        return signOutEverywhere(*store, parser);
    return listUsers(*store);
}

int runDriveCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Puts a file into a user's drive: a diagram document (JSON with \"title\", "
        "\"nodes\" and \"edges\"), a Visio .vsdx drawing or a draw.io file.");
    parser.addPositionalArgument("drive put", "The command.");
    parser.addPositionalArgument("FILE", "The file to put.");
    parser.addOption({ "email", "The owner's e-mail address.", "E" });
    addStoreOptions(parser);
    int exitCode = 0;
    if (!parseCommand(parser, arguments, &exitCode))
        return exitCode;
    const QStringList words = parser.positionalArguments();
    if (words.value(1) != "put" || words.size() != 3 || !parser.isSet("email"))
        return usage(parser, QStringLiteral("drive put needs --email and one FILE."));
    const QString path = words.at(2);
    QByteArray content;
    if (!readFile(path, &content))
        return fail(QStringLiteral("Cannot read %1.").arg(path));
    const QString kind = driveFileKind(content);
    if (kind.isEmpty())
        return fail(
            QStringLiteral("%1 is not a diagram document, a Visio drawing or a draw.io file.").arg(path));
    DiagramBody document;
    if (kind == "native")
        readNativeDocument(content, &document);
    const QString title = document.title.isEmpty() ? QFileInfo(path).completeBaseName() : document.title;

    std::unique_ptr<Store> store = openStoreFromOptions(parser);
    if (!store)
        return 1;
    const Stored<UserRecord> user = findUser(*store, parser.value("email"));
    if (!user.ok())
        return 1;
    const Stored<DriveFile> file = store->addDriveFile(user.value.id, title, kind, content);
    if (!file.ok())
        return fail(QStringLiteral("The file could not be stored."));
    std::printf("Put \"%s\" (%s) into the drive of %s as %s.\n", qPrintable(title), qPrintable(kind),
        qPrintable(user.value.email), qPrintable(file.value.id));
    return 0;
}

int runReleaseCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Publishes a release on the update channel; the newest published release of an "
        "app is the one offered to its users.");
    parser.addPositionalArgument("release publish", "The command.");
    parser.addPositionalArgument("FILE", "The installer or package users download.");
    parser.addOption({ "app", "The app's key, for example draw.", "APP" });
    parser.addOption({ "version", "The release's version, for example 0.3.1.", "V" });
    addStoreOptions(parser);
    int exitCode = 0;
    if (!parseCommand(parser, arguments, &exitCode))
        return exitCode;
    const QStringList words = parser.positionalArguments();
    static const QRegularExpression appForm("^[a-z0-9-]{1,32}$");
    static const QRegularExpression versionForm("^[A-Za-z0-9._+-]{1,64}$");
    if (words.value(1) != "publish" || words.size() != 3)
        return usage(parser, QStringLiteral("release publish needs --app, --version and one FILE."));
    if (!appForm.match(parser.value("app")).hasMatch()
        || !versionForm.match(parser.value("version")).hasMatch())
        return usage(parser,
            QStringLiteral(
                "--app takes lower-case letters, digits and -; --version letters, digits and . _ + -."));
    const QString path = words.at(2);
    Release release { parser.value("app"), parser.value("version"), QFileInfo(path).fileName(), 0, 0 };
    // The name goes into a download header; keep it to characters that need no quoting.
    release.fileName.replace(QRegularExpression("[^A-Za-z0-9._-]"), "_");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1.").arg(path));

    std::unique_ptr<Store> store = openStoreFromOptions(parser);
    if (!store)
        return 1;
    const StoreStatus status = store->publishRelease(release, file);
    if (status == StoreStatus::Duplicate)
        return fail(
            QStringLiteral("Version %1 of %2 is already published.").arg(release.version, release.app));
    if (status != StoreStatus::Ok)
        return fail(QStringLiteral("The release could not be stored."));
    std::printf("Published %s %s.\n", qPrintable(release.app), qPrintable(release.version));
    return 0;
}

} // namespace lumora
