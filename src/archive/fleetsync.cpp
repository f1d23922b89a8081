/*
 * Sends this PC's archive to the central server as one site. It sends the records the server lacks
 * with their data files and samples, then the audit rows after the last one the server holds, and
 * finally the site's row in yavlo.sites. A Sync object lives for one synchronise call; run() steps
 * through connecting, comparing, records, audit and finishing, and tells the progress callback at
 * each stage and after each batch. Every batch is a transaction of its own, so a cancel or a lost
 * connection keeps what earlier batches committed. Each failure path records its outcome and
 * message in report_ through end(), and run() then returns report_ as it stands.
 */
#include "archive/fleetsync.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

#include "archive/digest.h"
#include "archive/postgres.h"
#include "archive/serverschema.h"

namespace yavlo::archive {

namespace {

using postgres::Params;
using postgres::Result;
using Outcome = SyncReport::Outcome;

// How many hashes one question to the server carries.
constexpr std::size_t kHashesPerQuestion = 20000;

// The order of these names is the order in which addRecord adds its values; a column moved here
// must move there too.
const char* const kRecordColumns =
    "id, sha256, site, logger, model, device_type, interval_s, unit, total_records, samples,"
    " first_local, last_local, zone, utc_offset_s, source_kind, source_port, source_time_utc,"
    " path, complete, filed_utc, host, login, alarm_channel, alarm_high, alarm_low,"
    " alarm_condition, alarm_errors, alarm_samples, alarm_events, alarm_first_local,"
    " alarm_longest, alarm_seconds, note";
// The number of names above, and of values addRecord adds per record; valueRows numbers the
// placeholders from it.
constexpr int kRecordValues = 33;

const char* const kAuditColumns =
    "site, seq, time_utc, login, host, program, version, action, logger, record_sha256, path,"
    " details, previous_hash, row_hash";
// The same count for kAuditColumns and addAuditRow.
constexpr int kAuditValues = 14;

// Only 64 lowercase hex digits pass, so a hash written in capitals is taken as damaged.
bool isHash(const QString& text) {
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                      (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

// "($1,$2,...),($n,...)": placeholders only, the values travel apart.
QString valueRows(int rows, int perRow) {
    // For rows 2 and perRow 3 the result is "($1,$2,$3),($4,$5,$6)"; the reserve guesses about six
    // characters per placeholder.
    QString out;
    out.reserve(rows * perRow * 6);
    int n = 0;
    for (int r = 0; r < rows; ++r) {
        out += r ? QStringLiteral(",(") : QStringLiteral("(");
        for (int c = 0; c < perRow; ++c) {
            if (c) out += QLatin1Char(',');
            out += QLatin1Char('$') + QString::number(++n);
        }
        out += QLatin1Char(')');
    }
    return out;
}

// A record's number on every server: the first 63 bits of its hash.
qint64 serverId(const QString& sha256) {
    // The first 16 hex digits give 64 bits, and the mask clears the top one, so the number fits a
    // signed bigint and is never negative. A hash starting with sixteen f's gives
    // 0x7fffffffffffffff.
    return static_cast<qint64>(sha256.left(16).toULongLong(nullptr, 16) & 0x7fffffffffffffffULL);
}

void addRecord(Params& p, const RecordSummary& r, const QString& site) {
    // Optional ints become optional 64-bit values, so an empty one is sent as NULL.
    const auto optionalInt = [](const std::optional<int>& v) {
        return v ? std::optional<qint64>(*v) : std::nullopt;
    };
    p.integer(serverId(r.sha256))
        .text(r.sha256)
        .text(site)
        .text(r.logger)
        .text(r.model)
        .integer(r.deviceType);
    p.integer(optionalInt(r.intervalSeconds)).textOrNull(r.unit);
    p.integer(optionalInt(r.totalRecords)).integer(r.samples);
    p.textOrNull(r.first).textOrNull(r.last).text(r.zone).integer(optionalInt(r.utcOffsetSeconds));
    // Any kind other than Download is stored as "file".
    p.text(QString::fromLatin1(r.source.kind == Source::Kind::Download ? "download" : "file"));
    p.textOrNull(r.source.port);
    // An invalid source time is sent as NULL; a valid one is sent as UTC text with milliseconds.
    if (r.source.time.isValid())
        p.text(r.source.time.toUTC().toString(Qt::ISODateWithMs));
    else
        p.null();
    p.textOrNull(r.source.path).boolean(r.source.complete);
    p.text(r.filedUtc).text(r.host).text(r.login);
    if (const std::optional<AlarmRecord>& a = r.alarm) {
        p.integer(a->channel).real(a->high).real(a->low).integer(a->condition);
        p.boolean(a->errors).integer(a->samples).integer(a->events).textOrNull(a->first);
        p.integer(a->longest).integer(a->seconds);
    } else {
        // Ten NULLs stand for the ten alarm columns, from alarm_channel to alarm_seconds, so the
        // row keeps its 33 values.
        for (int i = 0; i < 10; ++i) p.null();
    }
    p.text(r.note);
}

void addAuditRow(Params& p, const AuditRow& r, const QString& site) {
    // The 14 values, in the order of kAuditColumns, with the row's seq and hashes as this archive
    // holds them.
    p.text(site).integer(r.seq).text(r.timeUtc).text(r.login).text(r.host).text(r.program);
    p.text(r.version).text(r.action).text(r.logger).text(r.recordSha256).text(r.path);
    p.text(r.details).text(r.previousHash).text(r.rowHash);
}

class Sync {
public:
    Sync(const SyncRequest& request, const std::function<void(const SyncProgress&)>& progress,
         const std::atomic<bool>* cancel)
        : request_(request), progressCallback_(progress), cancel_(cancel) {}

    SyncReport run() {
        tell(SyncProgress::Stage::Connecting);
        // Checked before anything is opened, so a bad name costs no connection.
        if (!isSiteName(request_.site))
            return end(Outcome::Unusable,
                       QStringLiteral("the site name \"%1\" cannot be used: give 1 to 100 "
                                      "characters, none of them a control character")
                           .arg(request_.site));
        OpenOptions o;
        o.path = request_.archivePath;
        o.actor = request_.actor;
        o.checkFirst = false; // only read, and every data file's hash checked before it leaves
        if (!local_.open(o)) return archiveFailed();
        if (!server_.open(request_.server.url, request_.actor.program))
            return end(Outcome::ServerUnavailable,
                       QStringLiteral("cannot sync with %1: %2")
                           .arg(request_.server.shown, server_.error()));
        QString error;
        // The server's schema must be Ready before any question about the site; any other
        // readiness ends the sync as ServerUnavailable.
        if (serverschema::prepare(server_, error) != serverschema::Readiness::Ready)
            return end(Outcome::ServerUnavailable,
                       QStringLiteral("cannot sync with %1: %2").arg(request_.server.shown, error));

        tell(SyncProgress::Stage::Comparing);
        if (!readSiteOnServer()) return report_;
        std::vector<Pending> missing;
        if (!missingRecords(missing)) return report_;
        // Zero when the server has no audit rows of this site; empty when the server's trail does
        // not match this archive's.
        std::optional<qint64> after = auditResumePoint();
        if (!after) return report_;
        const std::optional<qint64> lastSeq = local_.lastAuditSeq();
        if (!lastSeq) return archiveFailed();
        progress_.recordsToSend = static_cast<qint64>(missing.size());
        // If the server holds rows up to seq 100 and the local trail ends at 120, 20 rows are to
        // send; the clamp keeps the count at zero should the server be ahead.
        progress_.auditToSend = std::max<qint64>(0, *lastSeq - *after);

        tell(SyncProgress::Stage::Records);
        if (!sendRecords(missing)) return report_;
        tell(SyncProgress::Stage::Audit);
        if (!sendAudit(*after)) return report_;
        tell(SyncProgress::Stage::Finishing);
        // The site row is written only after every batch went through, so its last sync time marks
        // a finished sync.
        if (!finishSite(*lastSeq)) return report_;
        return end(Outcome::Synced, {});
    }

private:
    // Only Synced stamps finishedUtc. Helpers call this and then return false, and run() hands
    // back report_ unchanged, so the first failure's outcome and message are the ones reported.
    SyncReport end(Outcome outcome, const QString& message) {
        report_.outcome = outcome;
        report_.message = message;
        if (outcome == Outcome::Synced) report_.finishedUtc = QDateTime::currentDateTimeUtc();
        return report_;
    }

    SyncReport archiveFailed() { return end(Outcome::ArchiveUnavailable, local_.message()); }

    // For a statement the server did not carry out: the connection lost, the work refused, or
    // the site's trail on the server not this PC's.
    bool serverFailed(const Result& r) {
        // Undoes the open transaction, so none of the failing batch stays; batches committed
        // before it remain.
        server_.rollback();
        const QString& shown = request_.server.shown;
        // The audit insert's ON CONFLICT skips clashes on (site, row_hash), so a unique violation
        // on audit_pkey comes from somewhere else. It means the server holds a different row at a
        // seq this archive is sending, and the site name is taken as another archive's.
        if (server_.isBroken() || postgres::isUnavailable(r.sqlState()))
            end(Outcome::ServerUnavailable,
                QStringLiteral("lost the connection to %1: %2").arg(shown, r.error()));
        else if (r.sqlState() == QLatin1String(postgres::kUniqueViolation) &&
                 r.constraint() == QLatin1String("audit_pkey"))
            siteTaken();
        else if (r.sqlState() == QLatin1String(postgres::kInsufficientPrivilege))
            end(Outcome::ServerUnavailable,
                QStringLiteral("the server %1 refused: %2").arg(shown, r.error()));
        else
            end(Outcome::ServerUnavailable,
                QStringLiteral("the server %1: %2").arg(shown, r.error()));
        return false;
    }

    bool siteTaken() {
        end(Outcome::Unusable,
            QStringLiteral("the audit trail of site \"%1\" on %2 is not this archive's: another "
                           "computer (or an earlier archive on this one) syncs under that name. "
                           "Give this computer a name of its own: Site in [Sync] of Yavlo.ini")
                .arg(request_.site, request_.server.shown));
        return false;
    }

    bool cancelled() {
        // With no cancel flag the sync cannot be cancelled. The flag is checked before each batch,
        // so a batch under way is finished or failed, never cut off.
        if (!cancel_ || !cancel_->load()) return false;
        end(Outcome::Cancelled, QStringLiteral("cancelled; what was sent stays on the server"));
        return true;
    }

    void tell(SyncProgress::Stage stage) {
        progress_.stage = stage;
        if (progressCallback_) progressCallback_(progress_);
    }

    // A local record to send: its number here and its place in the filing order (from 1).
    struct Pending {
        qint64 id = 0;
        qint64 place = 0;
    };

    // The local records the server lacks, in filing order. The server keeps how many of this
    // site's records it is known to have (with the last one's hash, so that another archive under
    // the same name does not pass); only the ones filed after those are asked about, or all of
    // them when that does not hold.
    bool missingRecords(std::vector<Pending>& out) {
        // Example: the server knows 500 records with last hash H. The keys are read skipping the
        // first 499, so the first one read is at place 500. If it has hash H, base becomes 500 and
        // only later records are asked about; otherwise base stays 0 and every local key is read
        // and asked about.
        const qint64 known = onServer_.recordsHere;
        std::vector<RecordKey> keys;
        qint64 base = 0;
        if (known > 0) {
            if (!local_.recordKeys(keys, known - 1)) return archiveFailed(), false;
            if (!keys.empty() && keys.front().sha256 == onServer_.recordsHereLastHash) {
                base = known;
                lastHere_ = keys.front().sha256;
                keys.erase(keys.begin());
            }
        }
        if (base == 0 && !local_.recordKeys(keys)) return archiveFailed(), false;
        // The total local count and the last hash, which finishSite writes to the server; when
        // nothing was filed since, lastHere_ keeps the matching hash from above.
        recordsHere_ = base + static_cast<qint64>(keys.size());
        if (!keys.empty()) lastHere_ = keys.back().sha256;
        QSet<QString> missing;
        // At most kHashesPerQuestion hashes go in one question: 45000 keys make three questions of
        // 20000, 20000 and 5000.
        for (std::size_t from = 0; from < keys.size(); from += kHashesPerQuestion) {
            std::vector<QString> hashes;
            for (std::size_t i = from; i < std::min(keys.size(), from + kHashesPerQuestion); ++i) {
                // Each hash is checked before it goes into the array, since serverId and the later
                // file check rely on its form.
                if (!isHash(keys[i].sha256))
                    return end(Outcome::ArchiveUnavailable,
                               QStringLiteral("record %1 of the archive %2 has a damaged hash")
                                   .arg(keys[i].id)
                                   .arg(local_.path())),
                           false;
                hashes.push_back(keys[i].sha256);
            }
            // Returns the hashes that no row of yavlo.records has, from any site, since records on
            // the server are told apart by their hash alone.
            const Result r = server_.exec(
                QStringLiteral("SELECT h FROM unnest($1::text[]) AS h WHERE NOT EXISTS"
                               " (SELECT 1 FROM yavlo.records AS r WHERE r.sha256 = h)"),
                Params().raw(postgres::wordArray(hashes)));
            if (!r.ok()) return serverFailed(r);
            for (int i = 0; i < r.rows(); ++i) missing.insert(r.text(i, 0));
        }
        // Keeps filing order; with base 500, the first key gets place 501.
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (missing.contains(keys[i].sha256))
                out.push_back({keys[i].id, base + static_cast<qint64>(i) + 1});
        return true;
    }

    // The last local audit row the server has with all before it; none when it cannot go on.
    std::optional<qint64> auditResumePoint() {
        // No audit row of this site on the server: sending starts from the beginning.
        if (!onServer_.auditHeadSeq) return 0;
        const qint64 seq = *onServer_.auditHeadSeq;
        std::vector<AuditRow> mine;
        // Asks for the one local row after seq - 1, that is the row numbered seq. If it is
        // missing, or its hash differs from the server's last row, the trail there belongs to
        // another archive.
        if (!local_.auditRows({{}, {}, seq - 1, 1}, mine)) return archiveFailed(), std::nullopt;
        if (mine.empty() || mine.front().seq != seq ||
            mine.front().rowHash != onServer_.auditHeadHash)
            return siteTaken(), std::nullopt;
        // The server's copy is a whole beginning of the trail: batches arrive in order. Rows
        // taken out of its middle behind the triggers' back are not looked for here (that would
        // cost a pass over the site's rows at every sync); audit verify --server names them.
        return seq;
    }

    // What the server has of this site, in one question: how many of its records are known to
    // be there, and the end of its audit trail there.
    bool readSiteOnServer() {
        // Joining onto SELECT 1 keeps the answer to one row even for a site the server has never
        // seen; its NULLs then read as no records known and no audit rows.
        const Result r = server_.exec(
            QStringLiteral(
                "SELECT s.records_here, s.records_here_last_hash, a.seq, a.row_hash"
                " FROM (SELECT 1) AS one"
                " LEFT JOIN yavlo.sites AS s ON s.site = $1"
                " LEFT JOIN LATERAL (SELECT seq, row_hash FROM yavlo.audit WHERE site = $1"
                " ORDER BY seq DESC LIMIT 1) AS a ON true"),
            Params().text(request_.site));
        if (!r.ok() || r.rows() != 1) return serverFailed(r);
        onServer_.recordsHere = r.optionalInteger(0, 0).value_or(0);
        onServer_.recordsHereLastHash = r.text(0, 1);
        onServer_.auditHeadSeq = r.optionalInteger(0, 2);
        onServer_.auditHeadHash = r.text(0, 3);
        return true;
    }

    bool sendRecords(const std::vector<Pending>& pending) {
        std::vector<std::pair<Pending, RecordSummary>> batch;
        qint64 batchSamples = 0;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            std::optional<RecordSummary> r = local_.record(pending[i].id);
            if (!r) return archiveFailed(), false;
            batchSamples += r->samples;
            batch.emplace_back(pending[i], std::move(*r));
            // A batch closes when its samples reach batchSamples, when its records reach
            // batchRecords, or when the last pending record is in. With batchSamples 100000 and
            // records of 40000 samples, the third record closes a batch of three. With no pending
            // records, no batch is sent.
            if (batchSamples >= request_.batchSamples ||
                static_cast<int>(batch.size()) >= request_.batchRecords ||
                i + 1 == pending.size()) {
                if (cancelled() || !sendRecordBatch(batch)) return false;
                progress_.recordsDone += static_cast<qint64>(batch.size());
                tell(SyncProgress::Stage::Records);
                batch.clear();
                batchSamples = 0;
            }
        }
        return true;
    }

    // One transaction: the records the server still lacks, their files and their samples, and
    // how far the site's records are now all there.
    bool sendRecordBatch(const std::vector<std::pair<Pending, RecordSummary>>& batch) {
        // Everything below, up to the commit, is one transaction; any failure rolls all of it back
        // in serverFailed or localFailed.
        if (const Result r = server_.begin(); !r.ok()) return serverFailed(r);
        Params p;
        for (const auto& [pending, record] : batch) addRecord(p, record, request_.site);
        // RETURNING yields only the rows actually inserted, so a record another site sent
        // meanwhile comes back as nothing, and its file and samples are not sent again.
        const Result added =
            server_.exec(QStringLiteral("INSERT INTO yavlo.records (%1) VALUES %2"
                                        " ON CONFLICT (sha256) DO NOTHING RETURNING id, sha256")
                             .arg(QLatin1String(kRecordColumns),
                                  valueRows(static_cast<int>(batch.size()), kRecordValues)),
                         p);
        if (!added.ok()) return serverFailed(added);
        // Maps each inserted hash to the number the server gave it.
        QHash<QString, qint64> serverIds;
        for (int i = 0; i < added.rows(); ++i)
            serverIds.insert(added.text(i, 1), added.integer(i, 0));
        struct Fresh {
            qint64 localId, serverId;
            QString sha256;
        };
        std::vector<Fresh> fresh;
        qint64 samples = 0;
        for (const auto& [pending, record] : batch) {
            if (const auto it = serverIds.constFind(record.sha256); it != serverIds.cend()) {
                fresh.push_back({pending.id, it.value(), record.sha256});
                samples += record.samples;
            }
        }
        QString localFault;
        // Binary COPY rows of two fields: the record's server number and the file bytes. A false
        // from sendIfLarge or from the local checks stops the copy.
        const Result files = server_.copy(
            QStringLiteral("COPY yavlo.record_files (record_id, bytes) FROM STDIN (FORMAT binary)"),
            [&](postgres::Connection::Copy& c) {
                for (const Fresh& f : fresh) {
                    const std::optional<QByteArray> bytes = local_.fileBytes(f.localId);
                    if (!bytes) {
                        localFault = local_.message();
                        return false;
                    }
                    // What leaves this PC is what was filed.
                    if (sha256Hex(*bytes) != f.sha256) {
                        localFault = QStringLiteral("the data file of record %1 in the archive "
                                                    "%2 does not match its hash: it is damaged")
                                         .arg(f.sha256, local_.path());
                        return false;
                    }
                    c.rows.row(2);
                    c.rows.int8(f.serverId);
                    c.rows.bytes(*bytes);
                    if (!c.sendIfLarge()) return false;
                }
                return true;
            });
        // The local fault is looked at first, so the archive's reason is reported rather than the
        // result of the copy it stopped.
        if (!localFault.isEmpty()) return localFailed(localFault);
        if (!files.ok()) return serverFailed(files);
        const Result rows = server_.copy(
            QStringLiteral("COPY yavlo.samples (record_id, n, time_local, temperature,"
                           " temperature2, humidity) FROM STDIN (FORMAT binary)"),
            [&](postgres::Connection::Copy& c) {
                for (const Fresh& f : fresh) {
                    const std::optional<ArchivedSamples> s = local_.samples(f.localId);
                    if (!s) {
                        localFault = local_.message();
                        return false;
                    }
                    // An empty channel means the record has none, and each of its samples gets
                    // NULL in that column.
                    const auto value = [&](const std::vector<double>& channel, std::size_t i) {
                        if (channel.empty())
                            c.rows.null();
                        else
                            c.rows.float8(channel[i]);
                    };
                    for (std::size_t i = 0; i < s->timeLocal.size(); ++i) {
                        c.rows.row(6);
                        c.rows.int8(f.serverId);
                        // Samples are numbered n = 1, 2, and so on within their record.
                        c.rows.int4(static_cast<int32_t>(i + 1));
                        c.rows.timestamp(s->timeLocal[i]);
                        value(s->temperature, i);
                        value(s->temperature2, i);
                        value(s->humidity, i);
                        if (!c.sendIfLarge()) return false;
                    }
                }
                return true;
            });
        if (!localFault.isEmpty()) return localFailed(localFault);
        if (!rows.ok()) return serverFailed(rows);
        const auto& last = batch.back();
        // All pending records are ones the server lacked, so once this batch is in, every record
        // up to the last one's place is there. The count moves in the same transaction as the
        // records.
        if (const Result r = keepRecordsHere(last.first.place, last.second.sha256); !r.ok())
            return serverFailed(r);
        if (const Result r = server_.commit(); !r.ok()) return serverFailed(r);
        report_.recordsSent += static_cast<qint64>(fresh.size());
        // Batch records that the insert skipped were already on the server.
        report_.recordsAlreadyThere += static_cast<qint64>(batch.size() - fresh.size());
        report_.samplesSent += samples;
        return true;
    }

    // The site's records up to `place` in its filing order are all on the server.
    Result keepRecordsHere(qint64 place, const QString& lastHash) {
        // first_sync_utc is set only when the site row is new; an existing row keeps its value.
        return server_.exec(
            QStringLiteral("INSERT INTO yavlo.sites (site, first_sync_utc, records_here,"
                           " records_here_last_hash) VALUES ($1, now(), $2, $3)"
                           " ON CONFLICT (site) DO UPDATE SET records_here = $2,"
                           " records_here_last_hash = $3"),
            Params().text(request_.site).integer(place).text(lastHash));
    }

    bool localFailed(const QString& fault) {
        // Rolls back as serverFailed does, but reports the archive as unavailable.
        server_.rollback();
        end(Outcome::ArchiveUnavailable, fault);
        return false;
    }

    bool sendAudit(qint64 after) {
        for (;;) {
            std::vector<AuditRow> rows;
            // Reads up to batchAuditRows local rows after seq `after`; an empty answer means the
            // whole trail is sent.
            if (!local_.auditRows({{}, {}, after, request_.batchAuditRows}, rows))
                return archiveFailed(), false;
            if (rows.empty()) return true;
            if (cancelled() || !sendAuditBatch(rows)) return false;
            after = rows.back().seq;
            progress_.auditDone += static_cast<qint64>(rows.size());
            tell(SyncProgress::Stage::Audit);
        }
    }

    // One transaction: audit rows in order, and the notes they tell of.
    bool sendAuditBatch(const std::vector<AuditRow>& rows) {
        if (const Result r = server_.begin(); !r.ok()) return serverFailed(r);
        Params p;
        QSet<QString> noted;
        for (const AuditRow& row : rows) {
            addAuditRow(p, row, request_.site);
            // Collects, once each, the records whose notes this batch's note rows tell of.
            if (row.action == auditActionKey(AuditAction::Note) && row.recordSha256)
                noted.insert(*row.recordSha256);
        }
        // Rows the server already holds with the same site and row hash are skipped, and
        // affected() below counts only the rows inserted.
        const Result added =
            server_.exec(QStringLiteral("INSERT INTO yavlo.audit (%1) VALUES %2"
                                        " ON CONFLICT (site, row_hash) DO NOTHING")
                             .arg(QLatin1String(kAuditColumns),
                                  valueRows(static_cast<int>(rows.size()), kAuditValues)),
                         p);
        if (!added.ok()) return serverFailed(added);
        // A record's note as it is here now: the server's copy follows the trail's note rows.
        for (const QString& sha : noted) {
            const std::optional<RecordSummary> r = local_.find(sha);
            if (!r) continue; // a record this archive does not hold
            // IS DISTINCT FROM leaves an equal note alone and still treats NULL and text as
            // different.
            const Result updated =
                server_.exec(QStringLiteral("UPDATE yavlo.records SET note = $2"
                                            " WHERE sha256 = $1 AND note IS DISTINCT FROM $2"),
                             Params().text(sha).text(r->note));
            if (!updated.ok()) return serverFailed(updated);
        }
        if (const Result r = server_.commit(); !r.ok()) return serverFailed(r);
        report_.auditRowsSent += added.affected();
        return true;
    }

    // The site's finished sync: every record there, and the last audit row it has sent.
    bool finishSite(qint64 lastSeq) {
        // With lastSeq 0 the archive has no audit rows, and lastHash stays empty.
        std::optional<QString> lastHash;
        if (lastSeq > 0) {
            std::vector<AuditRow> last;
            if (!local_.auditRows({{}, {}, lastSeq - 1, 1}, last) || last.empty())
                return archiveFailed(), false;
            lastHash = last.front().rowHash;
        }
        const Actor& a = request_.actor;
        // In UPDATE SET every right side sees the row as it was, so the CASE compares with the old
        // audit_last_seq. With 120 stored and 100 sent, both 120 and its hash are kept; with 130
        // sent, both are replaced.
        const Result r = server_.exec(
            QStringLiteral(
                "INSERT INTO yavlo.sites AS s (site, first_sync_utc, last_sync_utc, last_host,"
                " last_login, last_program, last_version, audit_last_seq, audit_last_hash,"
                " records_here, records_here_last_hash)"
                " VALUES ($1, now(), now(), $2, $3, $4, $5, $6, $7, $8, $9)"
                " ON CONFLICT (site) DO UPDATE SET last_sync_utc = now(),"
                " last_host = $2, last_login = $3, last_program = $4, last_version = $5,"
                " audit_last_hash = CASE WHEN $6 >= s.audit_last_seq THEN $7"
                " ELSE s.audit_last_hash END,"
                " audit_last_seq = greatest(s.audit_last_seq, $6),"
                " records_here = $8, records_here_last_hash = $9"),
            Params()
                .text(request_.site)
                .text(a.host)
                .text(a.login)
                .text(a.program)
                .text(a.version)
                .integer(lastSeq)
                .text(lastHash)
                .integer(recordsHere_)
                .textOrNull(lastHere_));
        if (!r.ok()) return serverFailed(r);
        return true;
    }

    // A reference, so the request must outlive the Sync; the temporary in synchronise does.
    const SyncRequest& request_;
    std::function<void(const SyncProgress&)> progressCallback_;
    SyncProgress progress_;
    const std::atomic<bool>* cancel_;
    Archive local_;
    postgres::Connection server_;
    SyncReport report_;
    // What readSiteOnServer found, read by missingRecords and auditResumePoint.
    struct SiteOnServer {
        qint64 recordsHere = 0;
        QString recordsHereLastHash;
        std::optional<qint64> auditHeadSeq; // the last audit row there
        QString auditHeadHash;
    } onServer_;
    qint64 recordsHere_ = 0; // the local records, all on the server once the records are sent
    QString lastHere_;       // the last one's hash
};

} // namespace

SyncReport synchronise(const SyncRequest& request,
                       const std::function<void(const SyncProgress&)>& progress,
                       const std::atomic<bool>* cancel) {
    // A fresh Sync for each call, so no state or connection carries over between calls.
    return Sync(request, progress, cancel).run();
}

} // namespace yavlo::archive
