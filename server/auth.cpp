#include "auth.h"

#include "crypto.h"

namespace {

constexpr qint64 kMicros = 1000000;

} // namespace

QString normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

Auth::Auth(Store& store, const AuthSettings& settings)
    : m_store(store)
    , m_settings(settings)
{ }

LoginOutcome Auth::login(const QString& email, const QString& password, const QString& clientAddress)
{
    const QString address = normalizedEmail(email);
    const QString emailKey = "email:" + address;
    const QString addressKey = "address:" + clientAddress;
    const qint64 now = nowMicros();
    const qint64 windowStart = now - m_settings.failureWindowSeconds * kMicros;

    const Stored<int> byEmail = m_store.loginFailures(emailKey, windowStart);
    const Stored<int> byAddress = m_store.loginFailures(addressKey, windowStart);
    if (!byEmail.ok() || !byAddress.ok())
        return { 503, {}, QStringLiteral("Signing in is not possible right now. Please try again shortly.") };
    if (byEmail.value >= m_settings.maxFailuresPerEmail
        || byAddress.value >= m_settings.maxFailuresPerAddress)
        return { 429, {},
            QStringLiteral("Too many failed sign-in attempts. Please wait %1 minutes and try again.")
                .arg((m_settings.failureWindowSeconds + 59) / 60) };

    // An unknown address costs as much time as a wrong password, so replies do not tell
    // which addresses have accounts.
    static const QString unknownUserHash = hashPassword(randomId());
    const Stored<UserRecord> user = m_store.userByEmail(address);
    if (user.status == StoreStatus::Failed)
        return { 503, {}, QStringLiteral("Signing in is not possible right now. Please try again shortly.") };
    const bool valid
        = verifyPassword(user.ok() ? user.value.passwordHash : unknownUserHash, password) && user.ok();
    if (!valid) {
        m_store.addLoginFailure(emailKey, now, windowStart);
        m_store.addLoginFailure(addressKey, now, windowStart);
        return { 401, {}, QStringLiteral("The e-mail address or password is not correct.") };
    }
    m_store.clearLoginFailures(emailKey);
    const QString token = issueToken(user.value.id);
    if (token.isEmpty())
        return { 503, {}, QStringLiteral("Signing in is not possible right now. Please try again shortly.") };
    return { 200, token, {} };
}

QString Auth::issueToken(const QString& userId)
{
    const QString token = newToken();
    if (token.isEmpty()
        || m_store.addToken(tokenHash(token), userId, nowMicros() + m_settings.tokenLifetimeSeconds * kMicros)
            != StoreStatus::Ok)
        return {};
    return token;
}

Stored<QString> Auth::userFor(const QString& authorization)
{
    static const QLatin1String scheme("Bearer ");
    if (!authorization.startsWith(scheme, Qt::CaseInsensitive))
        return { StoreStatus::NotFound, {} };
    const QString token = authorization.mid(scheme.size()).trimmed();
    if (token.isEmpty())
        return { StoreStatus::NotFound, {} };
    return m_store.userForToken(tokenHash(token), nowMicros());
}
