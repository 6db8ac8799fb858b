#include "commandline.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace lumora {

namespace {

const char* const kUsage = R"(Usage: lumora-server COMMAND [OPTIONS]

The LumoraDraw diagram service.

Commands:
  serve                     Run the service (see lumora-server serve --help).
  user add --email E --name N [--plan TEXT] [--suite-included]
                            Add an account; the password (at least 10 characters) is
                            read from standard input.
  user passwd --email E     Set a new password (read from standard input, at least 10
                            characters) and sign out the account's sessions.
  user list                 List the accounts.
  user sessions --email E   List the account's open sessions: when each began and was last
                            used, when it expires, and the program that signed in.
  user signout --email E    End every session of the account.
  drive put --email E FILE  Put a diagram document, a .vsdx drawing or a .drawio file into
                            a user's drive.
  release publish --app APP --version V FILE
                            Publish a release of a desktop app on the update channel.

Every command takes --database URL and --data-dir DIR (see serve --help).
)";

QString environment(const char* name, const QString& fallback = {})
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

} // namespace

int fail(const QString& message)
{
    std::fprintf(stderr, "lumora-server: %s\n", qPrintable(message));
    return 1;
}

void addStoreOptions(QCommandLineParser& parser)
{
    const QString defaultDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                   .filePath("lumora-server");
    parser.addOption({ "database",
        "Database: postgresql://user:password@host:port/db or sqlite:PATH. Default: the SQLite file "
        "lumora.db "
        "in the data folder. Environment: LUMORA_DATABASE.",
        "URL", environment("LUMORA_DATABASE") });
    parser.addOption({ "data-dir", "Data folder. Environment: LUMORA_DATA_DIR. Default: " + defaultDir + ".",
        "DIR", environment("LUMORA_DATA_DIR", defaultDir) });
}

std::unique_ptr<Store> openStoreFromOptions(const QCommandLineParser& parser)
{
    QString error;
    std::unique_ptr<Store> store = openStore(parser.value("database"), parser.value("data-dir"), &error);
    if (!store)
        fail(error);
    return store;
}

bool parseCommand(QCommandLineParser& parser, const QStringList& arguments, int* exitCode)
{
    parser.addHelpOption();
    if (!parser.parse(arguments)) {
        *exitCode = 2;
        std::fprintf(
            stderr, "lumora-server: %s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return false;
    }
    if (parser.isSet("help")) {
        *exitCode = 0;
        std::fputs(qPrintable(parser.helpText()), stdout);
        return false;
    }
    return true;
}

int runCommandLine(const QStringList& arguments)
{
    const QString command = arguments.value(1);
    if (command == QLatin1String("serve"))
        return runServe(arguments);
    if (command == QLatin1String("user"))
        return runUserCommand(arguments);
    if (command == QLatin1String("drive"))
        return runDriveCommand(arguments);
    if (command == QLatin1String("release"))
        return runReleaseCommand(arguments);
    const bool help = command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help");
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
}

} // namespace lumora
