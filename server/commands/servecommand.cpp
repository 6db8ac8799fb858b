/*
 * Runs the serve command. It declares every option with a default taken from its environment
 * variable or a built-in value, then checks and clamps the parsed values into ServerSettings and
 * RetentionSettings. It opens the store, starts the API server and history maintenance, and blocks
 * the main thread in sigwait until SIGINT or SIGTERM. Any option that does not pass the checks
 * returns through fail before the store is opened.
 */
#include "apiserver.h"
#include "commandline.h"
#include "historymaintenance.h"

#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <limits>
#include <pthread.h>
#include <sys/resource.h>

namespace lumora {

namespace {

// An empty variable counts as unset, so a variable set to nothing keeps the built-in default.
QString environment(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

bool parseListen(const QString& text, QString* host, int* port)
{
    // Accepts HOST:PORT or [HOST]:PORT with a port of one to five digits. The brackets are
    // optional. For example, [::1]:8080 yields host ::1 and port 8080.
    static const QRegularExpression form("^\\[?([^\\]]*)\\]?:(\\d{1,5})$");
    const QRegularExpressionMatch match = form.match(text);
    // An empty host, as in :8787, is refused.
    if (!match.hasMatch() || match.captured(1).isEmpty())
        return false;
    *host = match.captured(1);
    *port = match.captured(2).toInt();
    // Five digits allow values up to 99999, so anything above 65535 is refused here. Port 0 passes
    // and picks a free port.
    return *port <= 65535;
}

// Every connection is a descriptor; the soft limit (often 1,024) would refuse connections
// long before --max-connections does.
void raiseDescriptorLimit()
{
    rlimit limit {};
    // Only the soft limit is raised, and only up to the hard limit. If setrlimit fails, the
    // service keeps the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Zero, negative numbers and text that is not a whole number all fail.
bool positiveNumber(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value > 0;
}

} // namespace

// Returns the exit code: parseCommand's code when it stops early, 1 when the store cannot be
// opened, fail's result for bad options or a failed start, and 0 after a stop signal.
int runServe(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs the LumoraDraw diagram service until it is stopped (Ctrl+C or SIGTERM).\n"
        "Each option can also be set through the environment variable named with it.");
    parser.addPositionalArgument("serve", "The command.");
    parser.addOption(
        { "listen", "Address and port to listen on; port 0 picks a free one. Environment: LUMORA_LISTEN.",
            "HOST:PORT", environment("LUMORA_LISTEN", "127.0.0.1:8787") });
    // Adds the store's options to this parser so that openStoreFromOptions below can read them
    // back from it.
    addStoreOptions(parser);
    parser.addOption(
        { "tls-cert", "Serve HTTPS with this PEM certificate (chain). Environment: LUMORA_TLS_CERT.", "FILE",
            environment("LUMORA_TLS_CERT", {}) });
    parser.addOption({ "tls-key", "The certificate's PEM private key. Environment: LUMORA_TLS_KEY.", "FILE",
        environment("LUMORA_TLS_KEY", {}) });
    parser.addOption(
        { "max-body-mib", "Largest request body accepted, in MiB. Environment: LUMORA_MAX_BODY_MIB.", "N",
            environment("LUMORA_MAX_BODY_MIB", "32") });
    parser.addOption({ "threads",
        "Requests served at once, each with its own database connection. Environment: LUMORA_THREADS.", "N",
        environment("LUMORA_THREADS", "32") });
    parser.addOption({ "max-connections",
        "Connections held open at once, idle ones included; more are closed as they arrive. "
        "Environment: LUMORA_MAX_CONNECTIONS.",
        "N", environment("LUMORA_MAX_CONNECTIONS", QString::number(ServerSettings().maxConnections)) });
    parser.addOption({ "max-connections-per-address",
        "Connections held open at once from one client address (a trusted proxy counts only towards "
        "--max-connections). Environment: LUMORA_MAX_CONNECTIONS_PER_ADDRESS.",
        "N",
        environment("LUMORA_MAX_CONNECTIONS_PER_ADDRESS",
            QString::number(ServerSettings().maxConnectionsPerAddress)) });
    QCommandLineOption trustedProxy("trusted-proxy",
        "IP address of a reverse proxy in front of the service; only for its requests is the client's "
        "address taken from X-Forwarded-For. Repeat for several. Environment: LUMORA_TRUSTED_PROXIES "
        "(separated by commas).",
        "ADDRESS");
    // The environment list is only the default. Any --trusted-proxy given on the command line
    // replaces the whole list rather than adding to it.
    trustedProxy.setDefaultValues(environment("LUMORA_TRUSTED_PROXIES", {}).split(',', Qt::SkipEmptyParts));
    parser.addOption(trustedProxy);
    parser.addOption({ "token-days", "Days a sign-in stays valid. Environment: LUMORA_TOKEN_DAYS.", "N",
        environment("LUMORA_TOKEN_DAYS", "30") });
    parser.addOption(
        { "max-records", "Most nodes and edges together in one diagram. Environment: LUMORA_MAX_RECORDS.",
            "N", environment("LUMORA_MAX_RECORDS", "100000") });
    parser.addOption({ "quota-mib",
        "Storage each user has for diagrams (their history and the trash included) and drive files, in MiB. "
        "Environment: LUMORA_QUOTA_MIB.",
        "N", environment("LUMORA_QUOTA_MIB", "1024") });
    parser.addOption({ "history-all-days",
        "Days every saved revision of a diagram is kept; older ones thin to one an hour. Environment: "
        "LUMORA_HISTORY_ALL_DAYS.",
        "N", environment("LUMORA_HISTORY_ALL_DAYS", "7") });
    parser.addOption({ "history-hourly-days",
        "Days one revision an hour is kept; older ones thin to one a day. The newest revision always stays. "
        "Environment: LUMORA_HISTORY_HOURLY_DAYS.",
        "N", environment("LUMORA_HISTORY_HOURLY_DAYS", "30") });
    parser.addOption({ "trash-days",
        "Days a deleted diagram can be restored from the trash before it is purged. Environment: "
        "LUMORA_TRASH_DAYS.",
        "N", environment("LUMORA_TRASH_DAYS", "30") });
    int exitCode = 0;
    if (!parseCommand(parser, arguments, &exitCode))
        return exitCode;

    QString host;
    int port = 0;
    if (!parseListen(parser.value("listen"), &host, &port))
        return fail(QStringLiteral("--listen must be HOST:PORT, for example 127.0.0.1:8787."));
    ServerSettings settings;
    qint64 maxBodyMib = 0;
    qint64 threads = 0;
    qint64 tokenDays = 0;
    qint64 maxRecords = 0;
    qint64 quotaMib = 0;
    qint64 maxConnections = 0;
    qint64 maxPerAddress = 0;
    // All seven values must parse before any is used, so one bad value fails the command with a
    // single message.
    if (!positiveNumber(parser.value("max-body-mib"), &maxBodyMib)
        || !positiveNumber(parser.value("threads"), &threads)
        || !positiveNumber(parser.value("token-days"), &tokenDays)
        || !positiveNumber(parser.value("max-records"), &maxRecords)
        || !positiveNumber(parser.value("quota-mib"), &quotaMib)
        || !positiveNumber(parser.value("max-connections"), &maxConnections)
        || !positiveNumber(parser.value("max-connections-per-address"), &maxPerAddress))
        return fail(
            QStringLiteral("--max-body-mib, --threads, --token-days, --max-records, --quota-mib, "
                           "--max-connections and --max-connections-per-address must be positive whole "
                           "numbers."));
    // Values are clamped rather than refused. For example, --max-records 5000000000 becomes
    // INT_MAX, and --threads 5000 becomes 1024.
    settings.limits.maxRecordsPerDiagram = int(std::min<qint64>(maxRecords, std::numeric_limits<int>::max()));
    // The quota is capped at 2^40 MiB before it is multiplied, so the product of at most 2^40 *
    // 2^20 = 2^60 bytes stays within qint64.
    settings.limits.quotaBytes = std::min<qint64>(quotaMib, qint64(1) << 40) * 1024 * 1024;
    settings.maxBodyBytes = maxBodyMib * 1024 * 1024;
    settings.threads = int(std::min<qint64>(threads, 1024));
    settings.maxConnections = int(std::min<qint64>(maxConnections, 1000000));
    settings.maxConnectionsPerAddress = int(std::min<qint64>(maxPerAddress, 1000000));
    // For example, the default of 30 days gives 30 * 86400 = 2,592,000 seconds.
    settings.auth.tokenLifetimeSeconds = tokenDays * 24 * 3600;
    qint64 allDays = 0;
    qint64 hourlyDays = 0;
    qint64 trashDays = 0;
    // Besides being positive, the hourly window must cover the all-revisions window. Both it and
    // the trash days must be at most 100000, which also bounds allDays and keeps all three inside
    // int for RetentionSettings.
    if (!positiveNumber(parser.value("history-all-days"), &allDays)
        || !positiveNumber(parser.value("history-hourly-days"), &hourlyDays)
        || !positiveNumber(parser.value("trash-days"), &trashDays) || hourlyDays < allDays
        || hourlyDays > 100000 || trashDays > 100000)
        return fail(
            QStringLiteral("--history-all-days, --history-hourly-days and --trash-days must be positive "
                           "whole numbers of days, --history-hourly-days at least --history-all-days."));
    const RetentionSettings retention { int(allDays), int(hourlyDays), int(trashDays) };
    settings.tlsCert = parser.value("tls-cert");
    settings.tlsKey = parser.value("tls-key");
    settings.trustedProxies = parser.values("trusted-proxy");

    // A null store ends the command with exit code 1.
    std::unique_ptr<Store> store = openStoreFromOptions(parser);
    if (!store)
        return 1;

    // The serving threads inherit this mask, so the stop signals reach only the wait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This runs before the server and maintenance are created below, so any thread they start
    // inherits the mask.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Raised before the server starts accepting, so every connection runs under the higher limit.
    raiseDescriptorLimit();
    ApiServer server(*store, settings);
    QString error;
    if (!server.start(host, port, &error))
        return fail(error);
    // Declared after the server, so it is destroyed before the server, and both before the store
    // they are given.
    const HistoryMaintenance maintenance(*store, retention);
    std::fprintf(stderr, "lumora-server listening on %s://%s:%d\n", server.isTls() ? "https" : "http",
        qPrintable(host), server.port());
    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives. The signal number is not used.
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "lumora-server stopping\n");
    // Once stop returns, the maintenance object, the server and the store are destroyed in reverse
    // order of declaration.
    server.stop();
    return 0;
}

} // namespace lumora
