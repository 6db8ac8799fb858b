#pragma once

#include "auth.h"
#include "browsersessions.h"
#include "diagramhistory.h"
#include "router.h"
#include "store.h"
#include "usagelimits.h"

#include <memory>

namespace lumora {

// Adds the headers every reply of the account page carries: its content security policy
// (own files only, no framing), no type sniffing, no referrer, no caching.
Reply withPageHeaders(Reply reply);

// Adds a route of the account page: public as far as the router goes (the page's own
// session check is in the handler, see BrowserSessions::guarded), every reply with the
// page's headers.
void addPageRoute(Router& router, const char* method, const char* pattern, RouteHandler handler,
    RouteCost cost = RouteCost::Ordinary);

// The JSON routes under /account/api the account page calls: sign-in and sign-out, the
// profile, the password, the sessions, the account's diagrams and drive files, the export
// of all its data and deleting it. A failure about one form field names it in "field".
void addAccountPageApi(Router& router, Store& store, Auth& auth, UsageLimits& limits,
    const std::shared_ptr<DiagramHistory>& history, const BrowserSessions& sessions);
// The account's diagrams and drive files, a drive file's download, and all its data as one zip.
void addAccountDataApi(Router& router, Store& store, UsageLimits& limits,
    const std::shared_ptr<DiagramHistory>& history, const BrowserSessions& sessions);

} // namespace lumora
