#include "serviceprocess.h"

#include "awaitcall.h"
#include "request.h"
#include "session.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QString executable()
{
    return qEnvironmentVariable("LUMORA_SERVER_EXE");
}

} // namespace

ServiceProcess::ServiceProcess()
{
    server.setProcessChannelMode(QProcess::SeparateChannels);
}

ServiceProcess::~ServiceProcess()
{
    // Asks for shutdown first; kill() follows only if the server is still running after ten
    // seconds.
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(10000))
            kill();
    }
}

bool ServiceProcess::start()
{
    // Port 0 lets the system pick on the first call; a later start after kill() reuses the
    // announced port, so url() stays valid.
    server.start(executable(),
        { "serve", "--listen", QString("127.0.0.1:%1").arg(port), "--data-dir", dataDir.path(), "--threads",
            "4" });
    if (!server.waitForStarted()) {
        lastError = "cannot start " + executable() + ": " + server.errorString();
        return false;
    }
    // The server names its address once it accepts connections.
    static const QRegularExpression listening("listening on https?://[^:]+:(\\d+)");
    QByteArray output;
    // The whole buffer is matched after each read, so an announcement split across two reads is
    // still found.
    server.setReadChannel(QProcess::StandardError);
    while (server.waitForReadyRead(30000)) {
        output += server.readAllStandardError();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            port = match.captured(1).toInt();
            return true;
        }
        if (server.state() == QProcess::NotRunning)
            break;
    }
    lastError = "lumora-server did not start: " + QString::fromUtf8(output);
    return false;
}

void ServiceProcess::kill()
{
    server.kill();
    server.waitForFinished();
}

QString ServiceProcess::url() const
{
    return QString("http://127.0.0.1:%1").arg(port);
}

bool ServiceProcess::admin(const QStringList& arguments, const QByteArray& input)
{
    QProcess command;
    command.start(executable(), arguments + QStringList { "--data-dir", dataDir.path() });
    command.write(input);
    command.closeWriteChannel();
    command.waitForFinished(60000);
    if (command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0)
        return true;
    lastError = QString::fromUtf8(command.readAllStandardError());
    return false;
}

bool ServiceProcess::addUser(
    const QString& email, const QString& name, const QString& password, const QStringList& extra)
{
    // The password goes on standard input, ended by a newline, not on the command line.
    return admin(
        QStringList { "user", "add", "--email", email, "--name", name } + extra, password.toUtf8() + "\n");
}

bool ServiceProcess::publishRelease(const QString& app, const QString& version)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("LumoraDraw-" + version + ".bin"));
    if (!file.open(QIODevice::WriteOnly) || file.write("release " + version.toUtf8()) < 0)
        return false;
    file.close();
    return admin({ "release", "publish", "--app", app, "--version", version, file.fileName() });
}

QString ServiceProcess::signIn(const QString& email, const QString& password)
{
    // Sent with no token; the caller's token is restored whatever the reply.
    const QString previous = Session::token;
    Session::token.clear();
    const QJsonObject body { { "email", email }, { "password", password } };
    const ApiResult<QByteArray> reply
        = awaited(sendRequest("POST", url() + "/api/auth/native-login", QJsonDocument(body).toJson(), true));
    Session::token = previous;
    // Empty when the reply is missing, is not JSON, or has no token field.
    return QJsonDocument::fromJson(reply.value).object().value("token").toString();
}
