#include "auth.h"

#include "crypto.h"
#include "trustedproxies.h"

#include <QList>

namespace lumora {

namespace {

constexpr qint64 kMicros = 1000000;
constexpr int kMinPasswordLength = 10;
constexpr int kMaxEmailLength = 254;
// A session's last use is written at most this often, so that a busy client does not
// turn every read into a write.
constexpr qint64 kLastUseResolution = 60 * kMicros;

LoginOutcome incorrect()
{
    return { LoginOutcome::Kind::Incorrect, {},
        QStringLiteral("The e-mail address or password is not correct."), {} };
}

LoginOutcome unavailable()
{
    return { LoginOutcome::Kind::Unavailable, {},
        QStringLiteral("Signing in is not possible right now. Please try again shortly."), {} };
}

// The bearer token an "Authorization" header value carries; empty when there is none.
QString bearerToken(const QString& authorization)
{
    static const QLatin1String scheme("Bearer ");
    if (!authorization.startsWith(scheme, Qt::CaseInsensitive))
        return {};
    return authorization.mid(scheme.size()).trimmed();
}

// The label a session keeps of the client's own name for itself: printable characters only
// and short, as an operator reads it in a terminal.
QString sessionLabel(const QString& userAgent)
{
    constexpr int kMaxLabelLength = 200;
    QString label;
    for (const QChar c : userAgent) {
        if (label.size() == kMaxLabelLength)
            break;
        if (c.isPrint())
            label += c;
    }
    return label.trimmed();
}

} // namespace

QString normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

QString passwordProblem(const QString& password)
{
    if (password.toUcs4().size() < kMinPasswordLength)
        return QStringLiteral("The password must have at least %1 characters.").arg(kMinPasswordLength);
    return {};
}

Auth::Auth(Store& store, const AuthSettings& settings)
    : m_store(store)
    , m_settings(settings)
{ }

LoginOutcome Auth::login(const QString& email, const QString& password, const QString& clientAddress,
    const QString& clientLabel, qint64 lifetimeSeconds)
{
    LoginOutcome outcome = checkCredentials(email, password, clientAddress);
    if (!outcome.accepted())
        return outcome;
    outcome.token = issueToken(outcome.userId, clientLabel, lifetimeSeconds);
    if (outcome.token.isEmpty())
        return unavailable();
    return outcome;
}

LoginOutcome Auth::checkCredentials(
    const QString& email, const QString& password, const QString& clientAddress)
{
    const QString account = normalizedEmail(email);
    // No account has a longer address; counting attempts under one would let a stranger
    // store megabytes per request.
    if (account.size() > kMaxEmailLength)
        return incorrect();
    const qint64 now = nowMicros();
    const qint64 windowStart = now - m_settings.failureWindowSeconds * kMicros;
    const qint64 familiarSince = now - m_settings.familiarPlaceSeconds * kMicros;
    const QString place = addressBlock(clientAddress);
    const Stored<UserRecord> user = m_store.userByEmail(account);
    if (user.status == StoreStatus::Failed)
        return unavailable();
    // From a place the account's holder signed in from, only that place's own failures
    // count: failures elsewhere, a stranger's with any number of addresses, cannot lock the
    // holder out there.
    bool familiar = false;
    if (user.ok()) {
        const Stored<bool> signedInHere = m_store.signedInFrom(user.value.id, place, familiarSince);
        if (!signedInHere.ok())
            return unavailable();
        familiar = signedInHere.value;
    }
    struct Counter {
        QString key;
        int limit;
    };
    // Strictest first: an attempt refused by one counter is not counted by the next, so a
    // stranger adds at most the strict limit to the account's own count.
    QList<Counter> counters {
        { "email+address:" + account + ' ' + place, m_settings.maxFailuresPerEmailAndAddress },
        { "address:" + place, m_settings.maxFailuresPerAddress },
    };
    if (!familiar)
        counters.append({ "email:" + account, m_settings.maxFailuresPerEmail });
    // Every attempt is counted before its password is checked, and the count read back in
    // the same statement: of any number of parallel attempts only as many as the limit
    // allows reach the check.
    for (const Counter& counter : counters) {
        const Stored<int> attempts = m_store.countLoginAttempt(counter.key, now, windowStart);
        if (!attempts.ok())
            return unavailable();
        if (attempts.value > counter.limit)
            return { LoginOutcome::Kind::Throttled, {},
                QStringLiteral("Too many failed sign-in attempts. Please wait %1 minutes and try again.")
                    .arg((m_settings.failureWindowSeconds + 59) / 60),
                {} };
    }

    // An unknown address costs as much time as a wrong password, so replies do not tell
    // which addresses have accounts.
    static const QString unknownUserHash = hashPassword(randomId());
    const bool valid
        = verifyPassword(user.ok() ? user.value.passwordHash : unknownUserHash, password) && user.ok();
    if (!valid)
        return incorrect();
    m_store.clearLoginFailures(counters.first().key);
    for (const Counter& counter : counters.mid(1))
        m_store.uncountLoginAttempt(counter.key);
    m_store.rememberSignInPlace(user.value.id, place, now, familiarSince);
    return { LoginOutcome::Kind::Accepted, {}, {}, user.value.id };
}

QString Auth::issueToken(const QString& userId, const QString& clientLabel, qint64 lifetimeSeconds)
{
    if (lifetimeSeconds <= 0)
        lifetimeSeconds = m_settings.tokenLifetimeSeconds;
    const qint64 now = nowMicros();
    // Sign-ins are rare next to other requests: a fair moment to drop sessions that ran out
    // and counts of attempts that no longer count.
    m_store.purgeExpired(now, now - m_settings.failureWindowSeconds * kMicros);
    const QString token = newToken();
    if (token.isEmpty()
        || m_store.addToken(tokenHash(token), userId,
               SignInSession { now, now, now + lifetimeSeconds * kMicros, sessionLabel(clientLabel), {} })
            != StoreStatus::Ok)
        return {};
    return token;
}

Stored<QString> Auth::userFor(const QString& authorization)
{
    const QString token = bearerToken(authorization);
    if (token.isEmpty())
        return { StoreStatus::NotFound, {} };
    return m_store.userForToken(tokenHash(token), nowMicros(), kLastUseResolution);
}

StoreStatus Auth::signOut(const QString& authorization)
{
    const QString token = bearerToken(authorization);
    if (token.isEmpty())
        return StoreStatus::NotFound;
    return m_store.revokeToken(tokenHash(token));
}

StoreStatus Auth::forgetFailures(const QString& email)
{
    // The keys checkCredentials counts an account's attempts under.
    const QString account = normalizedEmail(email);
    const StoreStatus status = m_store.clearLoginFailures("email:" + account);
    if (status != StoreStatus::Ok)
        return status;
    return m_store.clearLoginFailuresStartingWith("email+address:" + account + ' ');
}

} // namespace lumora
