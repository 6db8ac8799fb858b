/*
 * Serves the JSON API behind the browser account page: sign-in and sign-out by cookie, the profile
 * name, the password, the list of sign-in sessions, signing out everywhere and deleting the
 * account. Every route except sign-in is wrapped by BrowserSessions::guarded, so its handler
 * receives the signed-in user id and the hash of this browser's token. Handlers read and check the
 * JSON body first, then talk to the Store and Auth, and turn store statuses into replies through
 * storeFailure. Replies that end the browser's own session also send the cleared cookie. A failure
 * tied to one form field names it in "field".
 */
#include "accountpageroutes.h"

#include "crypto.h"
#include "replies.h"

#include <QJsonArray>
#include <QJsonObject>

namespace lumora {

namespace {

// Detail handed to storeFailure by the handlers that look up the signed-in user's own records.
const QString kProfileGone = QStringLiteral("This account no longer exists.");
// Checked after simplified(), against QString::size(), which counts UTF-16 units, not visible
// characters.
constexpr int kMaxNameLength = 200;

// The page uses "field" to mark the input at fault, e.g. {"detail": "Please enter your name.",
// "field": "name"}.
Reply fieldError(int status, const char* field, const QString& detail)
{
    return jsonReply(status, QJsonObject { { "detail", detail }, { "field", QLatin1String(field) } });
}

// A string member of a form the page sends; false with a 400 in reply when it is not one.
bool readFormString(const QJsonObject& body, const char* member, QString* value, Reply* reply)
{
    // A missing member reads as undefined, not as a string, so it is refused the same way as a
    // wrong type: {"email": 5} and {} both get a 400 naming "email".
    if (!body.value(QLatin1String(member)).isString()) {
        *reply = fieldError(400, member, QStringLiteral("The member \"%1\" must be a string.").arg(member));
        return false;
    }
    *value = body.value(QLatin1String(member)).toString();
    return true;
}

// What the page shows of the account, with the CSRF token its next requests need.
Reply accountState(Store& store, const BrowserSessions& sessions, const QString& userId, const QString& hash)
{
    // The user is looked up before the CSRF token is derived, so a deleted account answers with
    // kProfileGone.
    const Stored<UserRecord> user = store.userById(userId);
    if (!user.ok())
        return storeFailure(user.status, kProfileGone);
    const QString csrf = sessions.csrfToken(hash);
    // An empty token means the store could not supply the signing secret; it is reported as a
    // store failure rather than sent to the page.
    if (csrf.isEmpty())
        return storeFailure(StoreStatus::Failed, {});
    return jsonReply(200,
        QJsonObject { { "csrf_token", csrf },
            { "user", QJsonObject { { "name", user.value.name }, { "email", user.value.email } } },
            { "plan_label", user.value.planLabel } });
}

// The id the page names a session by: derived from its token's hash, so the hash itself,
// which the store looks sessions up by, never leaves the server.
QString sessionId(const BrowserSessions& sessions, const QString& hash)
{
    // The signed message is "csrf:session:<hash>", which differs from a session's own CSRF message
    // "csrf:<hash>". Only the first 32 characters are kept as the id, and the same hash always
    // yields the same id, so endSession can find a session again by recomputing ids.
    return sessions.csrfToken("session:" + hash).left(32);
}

// Sign-in is the only route here without the cookie guard, so there is no CSRF token yet; the
// content-type check below takes its place.
Reply signIn(Store& store, Auth& auth, const BrowserSessions& sessions, const Call& call)
{
    // A cross-site form can post text/plain or a form, never JSON without asking first: a
    // JSON body shows the request came from a page of this origin.
    if (!call.request.header("Content-Type").startsWith(QLatin1String("application/json")))
        return errorReply(415, QStringLiteral("Sign in from the account page."));
    QJsonObject body;
    Reply reply;
    QString email;
    QString password;
    // The readers stop at the first failure, and that reader has already filled reply with its
    // 400.
    if (!readJsonBody(call, &body, &reply) || !readFormString(body, "email", &email, &reply)
        || !readFormString(body, "password", &password, &reply))
        return reply;
    // Only the e-mail is checked for blankness here; the password, empty or not, is left to
    // Auth::login to judge.
    if (email.trimmed().isEmpty())
        return fieldError(400, "email", QStringLiteral("Please enter your e-mail address."));
    // The token's lifetime passed here equals the cookie's Max-Age, so the cookie and the stored
    // token end together.
    const LoginOutcome outcome = auth.login(email, password, call.request.clientAddress(),
        call.request.header("User-Agent"), BrowserSessions::kLifetimeSeconds);
    if (!outcome.accepted())
        return fieldError(refusalStatus(outcome.kind), "password", outcome.detail);
    // The answer has the same shape as GET /account/api/session, CSRF token included. It is keyed
    // by the token's hash because the store and csrfToken work on hashes.
    reply = accountState(store, sessions, outcome.userId, tokenHash(outcome.token));
    reply.headers.emplace_back("Set-Cookie", sessions.sessionCookie(outcome.token));
    return reply;
}

Reply signOut(Store& store, const BrowserSessions& sessions, const QString& hash)
{
    // Only Failed is an error: a token already revoked (NotFound) still gets the 204 and the
    // cleared cookie, so the browser drops a dead cookie.
    const StoreStatus status = store.revokeToken(hash);
    if (status == StoreStatus::Failed)
        return storeFailure(status, {});
    Reply reply = emptyReply(204);
    reply.headers.emplace_back("Set-Cookie", sessions.clearedCookie());
    return reply;
}

Reply saveProfile(Store& store, const Call& call)
{
    QJsonObject body;
    Reply reply;
    QString name;
    if (!readJsonBody(call, &body, &reply) || !readFormString(body, "name", &name, &reply))
        return reply;
    // simplified() trims the ends and collapses inner runs of whitespace: "  Ann \t Lee " becomes
    // "Ann Lee", and a name of only spaces becomes empty.
    name = name.simplified();
    if (name.isEmpty())
        return fieldError(400, "name", QStringLiteral("Please enter your name."));
    if (name.size() > kMaxNameLength)
        return fieldError(
            400, "name", QStringLiteral("The name can have at most %1 characters.").arg(kMaxNameLength));
    const StoreStatus status = store.setUserName(call.userId, name);
    if (status != StoreStatus::Ok)
        return storeFailure(status, kProfileGone);
    // The stored, simplified name is echoed so the page shows what was actually saved.
    return jsonReply(200, QJsonObject { { "name", name } });
}

// Checks the account's current password for a change its holder asks for; false with the
// reply for the field when it is not the right one.
bool confirmPassword(Store& store, Auth& auth, const Call& call, const QString& password, const char* field,
    UserRecord* user, Reply* reply)
{
    // The credentials are checked against the e-mail on record, not one from the request, so only
    // the current password of this account passes.
    const Stored<UserRecord> found = store.userById(call.userId);
    if (!found.ok()) {
        *reply = storeFailure(found.status, kProfileGone);
        return false;
    }
    *user = found.value;
    const LoginOutcome check = auth.checkCredentials(user->email, password, call.request.clientAddress());
    if (check.accepted())
        return true;
    *reply = check.kind == LoginOutcome::Kind::Incorrect
        ? fieldError(403, field, QStringLiteral("The current password is not correct."))
        : fieldError(refusalStatus(check.kind), field, check.detail);
    return false;
}

Reply changePassword(Store& store, Auth& auth, const Call& call, const QString& hash)
{
    QJsonObject body;
    Reply reply;
    QString current;
    QString next;
    if (!readJsonBody(call, &body, &reply) || !readFormString(body, "current_password", &current, &reply)
        || !readFormString(body, "new_password", &next, &reply))
        return reply;
    // The new password's rules are checked before the current password, so a rejected new password
    // costs no credential check.
    const QString problem = passwordProblem(next);
    if (!problem.isEmpty())
        return fieldError(400, "new_password", problem);
    UserRecord user;
    if (!confirmPassword(store, auth, call, current, "current_password", &user, &reply))
        return reply;
    const QString newHash = hashPassword(next);
    // An empty hash means hashing failed; it is reported as a store failure.
    if (newHash.isEmpty())
        return storeFailure(StoreStatus::Failed, {});
    // Whoever knew the old password may hold a session made with it: all but this one end.
    const StoreStatus status = store.setPasswordHash(user.id, newHash);
    // If the hash was saved but revoking the other sessions failed, status is still Ok, so Failed
    // is passed instead. Otherwise storeFailure would be handed a success status.
    if (status != StoreStatus::Ok || store.revokeOtherTokens(user.id, hash) != StoreStatus::Ok)
        return storeFailure(status == StoreStatus::Ok ? StoreStatus::Failed : status, kProfileGone);
    return emptyReply(204);
}

Reply listSessions(Store& store, const BrowserSessions& sessions, const Call& call, const QString& hash)
{
    // Each row is keyed by the derived id, never the token hash, and "current" marks the row whose
    // hash equals this browser's.
    const Stored<QList<SignInSession>> list = store.sessions(call.userId, nowMicros());
    if (!list.ok())
        return storeFailure(list.status, kProfileGone);
    QJsonArray rows;
    for (const SignInSession& session : list.value)
        rows.append(QJsonObject { { "id", sessionId(sessions, session.tokenHash) },
            { "client", session.clientLabel }, { "created_at", isoTime(session.createdAt) },
            { "last_used_at", isoTime(session.lastUsedAt) }, { "current", session.tokenHash == hash } });
    return jsonReply(200, QJsonObject { { "sessions", rows } });
}

Reply endSession(Store& store, const BrowserSessions& sessions, const Call& call, const QString& hash)
{
    const Stored<QList<SignInSession>> list = store.sessions(call.userId, nowMicros());
    if (!list.ok())
        return storeFailure(list.status, kProfileGone);
    // This is a linear search: each session's id is recomputed and compared with the {id} path
    // parameter.
    for (const SignInSession& session : list.value) {
        if (sessionId(sessions, session.tokenHash) != call.params.value(0))
            continue;
        // Ending this browser's own session goes through signOut, so the reply also clears the
        // cookie.
        if (session.tokenHash == hash)
            return signOut(store, sessions, hash);
        const StoreStatus status = store.revokeToken(session.tokenHash);
        // Only Failed is an error here: a token revoked meanwhile (NotFound) still answers 204.
        return status == StoreStatus::Failed ? storeFailure(status, {}) : emptyReply(204);
    }
    // An id that matches no listed session is answered with 404, whether it was never valid or has
    // already ended.
    return errorReply(404, QStringLiteral("That session has already ended."));
}

Reply signOutEverywhere(Store& store, const BrowserSessions& sessions, const Call& call)
{
    // All of the user's tokens are revoked, this browser's included, hence the cleared cookie.
    // Unlike signOut, any status but Ok fails.
    const StoreStatus status = store.revokeTokens(call.userId);
    if (status != StoreStatus::Ok)
        return storeFailure(status, {});
    Reply reply = emptyReply(204);
    reply.headers.emplace_back("Set-Cookie", sessions.clearedCookie());
    return reply;
}

Reply deleteAccount(Store& store, Auth& auth, const BrowserSessions& sessions, const Call& call)
{
    QJsonObject body;
    Reply reply;
    QString password;
    QString email;
    if (!readJsonBody(call, &body, &reply) || !readFormString(body, "password", &password, &reply)
        || !readFormString(body, "email", &email, &reply))
        return reply;
    UserRecord user;
    if (!confirmPassword(store, auth, call, password, "password", &user, &reply))
        return reply;
    // The typed address must match the account's own after normalizedEmail; the error message
    // quotes the address to type.
    if (normalizedEmail(email) != normalizedEmail(user.email))
        return fieldError(400, "email",
            QStringLiteral("Type the account's e-mail address, %1, to confirm that you want to delete it.")
                .arg(user.email));
    // The password check and the typed address both come before deleteUser; a missing user maps to
    // kProfileGone.
    const StoreStatus status = store.deleteUser(user.id);
    if (status != StoreStatus::Ok)
        return storeFailure(status, kProfileGone);
    // The account is gone; a count left behind would be purged in time anyway.
    auth.forgetFailures(user.email);
    reply = emptyReply(204);
    reply.headers.emplace_back("Set-Cookie", sessions.clearedCookie());
    return reply;
}

} // namespace

// The route is Public to the router, and each reply the handler returns, including guarded's 401,
// 403 and 503, gets the page headers through withPageHeaders.
void addPageRoute(
    Router& router, const char* method, const char* pattern, RouteHandler handler, RouteCost cost)
{
    router.add(
        QLatin1String(method), QLatin1String(pattern), Router::Access::Public,
        [handler = std::move(handler)](const Call& call) { return withPageHeaders(handler(call)); }, cost);
}

void addAccountPageApi(Router& router, Store& store, Auth& auth, UsageLimits& limits,
    const std::shared_ptr<DiagramHistory>& history, const BrowserSessions& sessions)
{
    // Store and Auth are captured by reference in the handlers below and must outlive the router;
    // sessions is copied into each lambda.
    const auto add = [&router](const char* method, const char* pattern, RouteHandler handler,
                         RouteCost cost = RouteCost::Ordinary) {
        addPageRoute(router, method, pattern, std::move(handler), cost);
    };
    const auto signedIn
        = [&sessions](BrowserHandler handler) { return sessions.guarded(std::move(handler)); };

    // Sign-in, password change and deletion run a password check and are registered with
    // RouteCost::PasswordCheck; the rest use the default Ordinary cost.
    add(
        "POST", "/account/api/sign-in",
        [&store, &auth, sessions](const Call& call) { return signIn(store, auth, sessions, call); },
        RouteCost::PasswordCheck);
    add("GET", "/account/api/session", signedIn([&store, sessions](const Call& call, const QString& hash) {
        return accountState(store, sessions, call.userId, hash);
    }));
    add("POST", "/account/api/sign-out", signedIn([&store, sessions](const Call&, const QString& hash) {
        return signOut(store, sessions, hash);
    }));
    add("PUT", "/account/api/profile",
        signedIn([&store](const Call& call, const QString&) { return saveProfile(store, call); }));
    add("POST", "/account/api/password", signedIn([&store, &auth](const Call& call, const QString& hash) {
        return changePassword(store, auth, call, hash);
    }),
        RouteCost::PasswordCheck);
    add("GET", "/account/api/sessions", signedIn([&store, sessions](const Call& call, const QString& hash) {
        return listSessions(store, sessions, call, hash);
    }));
    add("DELETE", "/account/api/sessions/{id}",
        signedIn([&store, sessions](const Call& call, const QString& hash) {
            return endSession(store, sessions, call, hash);
        }));
    add("POST", "/account/api/sign-out-everywhere",
        signedIn([&store, sessions](
                     const Call& call, const QString&) { return signOutEverywhere(store, sessions, call); }));
    add("POST", "/account/api/delete", signedIn([&store, &auth, sessions](const Call& call, const QString&) {
        return deleteAccount(store, auth, sessions, call);
    }),
        RouteCost::PasswordCheck);
    // The diagram, drive and export routes of the page are added with the same sessions object.
    addAccountDataApi(router, store, limits, history, sessions);
}

} // namespace lumora
