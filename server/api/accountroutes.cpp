/*
 * Registers the bearer-token API the desktop app uses: a public health check, a public login that
 * returns an access token, and signed-in logout and profile routes. The router checks the bearer
 * token of SignedIn routes before a handler runs and puts the user's id in call.userId. Handlers
 * turn Auth and Store results into JSON or status replies.
 */
#include "routes.h"

#include "diagramdocument.h"
#include "replies.h"

#include <QJsonObject>

namespace lumora {

namespace {

Reply login(Auth& auth, const Call& call)
{
    QJsonObject body;
    Reply reply;
    if (!readJsonBody(call, &body, &reply))
        return reply;
    // Both members are checked before Auth is called, so a malformed body never counts as a login
    // attempt.
    for (const char* member : { "email", "password" }) {
        if (!body.value(member).isString())
            return errorReply(400, QStringLiteral("The member \"%1\" must be a string.").arg(member));
    }
    // No lifetime is passed, unlike the account page's sign-in, so Auth's default applies.
    const LoginOutcome outcome = auth.login(body.value("email").toString(), body.value("password").toString(),
        call.request.clientAddress(), call.request.header("User-Agent"));
    if (!outcome.accepted())
        return errorReply(refusalStatus(outcome.kind), outcome.detail);
    return jsonReply(200, QJsonObject { { "token", outcome.token } });
}

Reply logout(Auth& auth, const Call& call)
{
    // The router has already checked the token; it may have been revoked since.
    const StoreStatus status = auth.signOut(call.request.header("Authorization"));
    // NotFound means the token was revoked between the router's check and here; that is answered
    // like a missing token.
    if (status == StoreStatus::NotFound)
        return errorReply(401, QStringLiteral("Please sign in: the request carries no valid access token."));
    if (status != StoreStatus::Ok)
        return storeFailure(status, {});
    return emptyReply(204);
}

Reply me(Store& store, const Call& call)
{
    const Stored<UserRecord> user = store.userById(call.userId);
    if (!user.ok())
        return storeFailure(user.status, QStringLiteral("This account no longer exists."));
    // Unlike the account page's state, this answer adds the "lumoraoffice" block and carries no
    // CSRF token.
    return jsonReply(200,
        QJsonObject { { "user", QJsonObject { { "name", user.value.name }, { "email", user.value.email } } },
            { "plan_label", user.value.planLabel },
            { "lumoraoffice", QJsonObject { { "included", user.value.suiteIncluded } } } });
}

} // namespace

void addAccountRoutes(Router& router, Store& store, Auth& auth)
{
    router.add(
        "GET", "/healthz", Router::Access::Public,
        [](const Call&) {
            return jsonReply(200, QJsonObject { { "status", "ok" } });
        },
        RouteCost::Quick);
    router.add(
        "POST", "/api/auth/native-login", Router::Access::Public,
        [&auth](const Call& call) { return login(auth, call); }, RouteCost::PasswordCheck);
    router.add("POST", "/api/auth/logout", Router::Access::SignedIn,
        [&auth](const Call& call) { return logout(auth, call); });
    router.add(
        "GET", "/api/me", Router::Access::SignedIn, [&store](const Call& call) { return me(store, call); });
}

} // namespace lumora
