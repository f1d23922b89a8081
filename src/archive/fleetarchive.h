#pragma once
// The central server's records of every site and every site's audit trail, read only: the fleet
// view of the archive window and yavlo-cli's --server options. The records are filtered as the
// local archive filters them (RecordFilter), and by site; the trail of each site is checked with
// the local trail's rules (auditchain.h) on the rows as the server holds them, and against the
// last row each site had sent at its last finished sync, so that rows cut off a trail's end show
// too.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "archive/fleetsettings.h"
#include "archive/postgres.h"

namespace yavlo::archive {

struct FleetRecord {
    QString site;         // the site that sent it first
    RecordSummary record; // record.id is the server's number
};

struct FleetFilter {
    RecordFilter records;
    QString site; // empty: every site
};

struct SiteVerdict {
    QString site;
    AuditVerdict verdict;
};

class ServerArchive {
public:
    enum class Failure { None, Unavailable, NotFound };

    // Connects. False with message() when the server cannot be reached, refuses, or holds a
    // schema this program does not read. Each call below reads in a read-only transaction of its
    // own (no setting of the connection's, so that a transaction-pooling pooler in between is
    // fine), a site's trail in one snapshot.
    bool open(const ServerAddress& server, const QString& program);

    Failure failure() const { return failure_; }
    // What went wrong, naming the server.
    QString message() const { return message_; }

    // Newest first, as the local list; the limit and offset of the filter page through them.
    bool list(const FleetFilter& filter, std::vector<FleetRecord>& out);
    std::optional<int> count(const FleetFilter& filter);
    // Every site that has sent records or audit rows.
    bool sites(QStringList& out);
    // Checks the trail of `site` (NotFound when the server has none), or of every site.
    bool verify(const QString& site, std::vector<SiteVerdict>& out);

private:
    template <typename Body> bool reading(Body&& body);
    bool fail(Failure failure, const QString& message);
    bool failed(const postgres::Result& result);
    bool readSites(QStringList& out);
    bool verifySite(const QString& site, SiteVerdict& out);

    postgres::Connection server_;
    ServerAddress address_;
    bool hasSchema_ = false;
    Failure failure_ = Failure::None;
    QString message_;
};

// The words of `text` as a text-search query of the server: every word's letters and digits,
// each word's pieces one after the other and its last piece a prefix ("co-ld 4" ->
// "co <-> ld:* & 4:*"). Nothing but letters, digits and the query's own operators is left in it.
// Empty when no word has a letter or digit.
QString serverTextQuery(const QString& text);

} // namespace yavlo::archive
