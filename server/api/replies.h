#pragma once

#include "auth.h"
#include "importedpages.h"
#include "reply.h"
#include "router.h"
#include "store.h"
#include "usagelimits.h"

#include <QJsonObject>
#include <QString>

#include <string>

namespace lumora {

// How the services' answers become replies: every status code a service's result leads
// to is chosen here.

// The reply for a store answer other than Ok: 404 with notFound, or 500 when the
// database could not answer.
Reply storeFailure(StoreStatus status, const QString& notFound);
// The reply for a request a limit refuses: 422 for too large a diagram, 507 over the
// storage quota, 429 (with Retry-After) while the user's other work runs, 500 when the store could not
// answer.
Reply limitReply(const LimitVerdict& verdict);
// The status of a refused sign-in or password check: 401 for a wrong e-mail address or
// password, 429 while attempts are throttled, 503 when the store could not answer.
int refusalStatus(LoginOutcome::Kind kind);
// An import's answer: 201 {"id", "title"} of the first diagram made with "diagrams":
// [{"id", "title"}, ...] naming every one, in page order; 400 for a file not of its
// format, 413 for one that unpacks past the bounds, 422 for one whose pages cannot be
// read, or the reply of the limit or store failure that stopped it.
Reply importReply(const ImportResult& result);
// A download's Content-Disposition: the plain filename reduced to characters that cannot
// end or break the header, the full name as UTF-8 in filename*.
std::string attachment(const QString& fileName);
// Reads the request body as a JSON object; on failure fills reply with a 400.
bool readJsonBody(const Call& call, QJsonObject* object, Reply* reply);
// Signs in the requests of the router's signed-in routes by their bearer token: 401 when
// the Authorization header carries no valid one, 503 when the store could not answer.
Authenticator bearerSignIn(Auth& auth);

} // namespace lumora
