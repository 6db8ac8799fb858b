#pragma once

#include "diagramhistory.h"
#include "reply.h"
#include "router.h"
#include "usagelimits.h"

#include <QString>

#include <functional>
#include <string>

namespace lumora {

// The wire of revisions, shared by the save route and the history routes.

// The If-Match header: absent or "*" allows any revision, otherwise the strong entity tags
// "<revision>" it lists. False with a 400 in reply when the header cannot be read.
bool readIfMatch(const Call& call, RevisionCondition* condition, Reply* reply);
// The program that sent the request (its User-Agent), as the history shows it.
QString clientLabel(const Call& call);
// The ETag of a revision: "<revision>".
std::string revisionTag(qint64 revision);
// A save's or a restore's answer: 200 {"id", "title", "node_count", "updated_at", "revision"}
// with the new ETag, or 412 {"detail", "revision"} naming the current revision.
Reply saveReply(const QString& id, const SaveResult& result);
// Runs save (a save or a restore of the diagram id, which must commit through the guard it
// is given) within the caller's storage quota and answers as saveReply does, 507 when it would take the user
// over the quota, 404 with notFound when there is no such diagram or revision.
Reply saveWithinQuota(UsageLimits& limits, const Call& call, const QString& id,
    const std::function<SaveResult(const DiagramHistory::CommitGuard&)>& save, const QString& notFound);
// POST .../revisions/{n}/restore: revision n of diagram {id} saved again as the newest (on the
// revision an If-Match names, if any), answered as saveReply does; 404 with notFound when
// there is no such diagram or revision.
Reply restoreRevision(
    DiagramHistory& history, UsageLimits& limits, const Call& call, const QString& notFound);

} // namespace lumora
