#pragma once
// Sending this PC's archive to the central PostgreSQL server: every record, its data file and
// samples, and the audit rows the server does not have yet, under this PC's site name.
//
// Every row is known by its content (a record by the SHA-256 of its data file, an audit row by
// its site and row hash), so what the server has is found by asking it, not remembered here: a
// sync repeated, interrupted or killed at any moment is harmless, and the next one sends exactly
// what is missing. Each batch is one transaction: a record arrives with its file and all its
// samples or not at all; audit rows arrive in order, so the server's copy of a site's trail is
// always a whole beginning of it.
//
// The local archive is only read. The call blocks; the desktop program runs it on a worker thread
// (it opens its own connections there), shows `progress` and sets `cancel` to stop it after the
// batch under way.

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>

#include "archive/archive.h"
#include "archive/fleetsettings.h"

namespace yavlo::archive {

struct SyncRequest {
    ServerAddress server;
    QString site;        // this PC's name on the server (isSiteName)
    QString archivePath; // empty: Archive::defaultPath()
    Actor actor;         // who syncs, kept with the site's last sync on the server
    // A batch closes at this many samples or records, whichever comes first.
    int batchSamples = 200000;
    int batchRecords = 500;
    int batchAuditRows = 2000;
};

struct SyncProgress {
    enum class Stage { Connecting, Comparing, Records, Audit, Finishing };
    Stage stage = Stage::Connecting;
    qint64 recordsDone = 0, recordsToSend = 0;
    qint64 auditDone = 0, auditToSend = 0;
};

struct SyncReport {
    enum class Outcome {
        Synced,
        Cancelled,          // stopped between batches; what was sent stays and counts
        Unusable,           // nothing was sent: the site name cannot be used
        ServerUnavailable,  // cannot be reached, refused the login or the work, or newer
        ArchiveUnavailable, // the local archive cannot be read
    };
    Outcome outcome = Outcome::Synced;
    QString message; // what went wrong, naming the server (never a password)
    qint64 recordsSent = 0;
    qint64 recordsAlreadyThere = 0; // sent by another site meanwhile
    qint64 samplesSent = 0;
    qint64 auditRowsSent = 0;
    QDateTime finishedUtc; // when it was synced
    bool ok() const { return outcome == Outcome::Synced; }
};

// `progress` is called on the calling thread after each step and batch.
SyncReport synchronise(const SyncRequest& request,
                       const std::function<void(const SyncProgress&)>& progress = {},
                       const std::atomic<bool>* cancel = nullptr);

} // namespace yavlo::archive
