/*
 * Creates and upgrades the yavlo schema on a PostgreSQL server. version() asks once for the stored
 * version and reads a missing table or schema as 0. prepare() compares that with kVersion; when it
 * is older, prepare reruns the check inside a transaction that holds an advisory lock. On a fresh
 * server it creates the schema and its version table, unless another program already owns a schema
 * of that name. It then runs migrationTo for each step up to kVersion, records the new version and
 * commits, and any failed statement rolls everything back with an error that says what went wrong.
 */
#include "archive/serverschema.h"

#include "archive/postgres.h"

namespace yavlo::archive::serverschema {

namespace {

// Any number no other program uses for its advisory locks on the same database.
constexpr const char* kLock = "SELECT pg_advisory_xact_lock(7963420517)";

// The version inside a transaction, where a failed statement would end it.
std::optional<int> versionHere(postgres::Connection& c, QString& error) {
    // to_regclass gives NULL for a missing table instead of raising, so this question cannot abort
    // the transaction; 't' is PostgreSQL's text for true.
    const postgres::Result exists =
        c.exec(QStringLiteral("SELECT to_regclass('yavlo.schema_version') IS NOT NULL"));
    if (!exists.ok() || exists.rows() != 1) {
        error = exists.error();
        return std::nullopt;
    }
    if (exists.text(0, 0) != QLatin1String("t")) return 0;
    const postgres::Result v =
        c.exec(QStringLiteral("SELECT max(version) FROM yavlo.schema_version"));
    if (!v.ok() || v.rows() != 1) {
        error = v.error();
        return std::nullopt;
    }
    // An empty version table gives a NULL max, read as 0.
    return static_cast<int>(v.optionalInteger(0, 0).value_or(0));
}

// Example: with 3 on the server and kVersion 2, the message names version 3 and, in brackets, 2.
QString newer(int version) {
    return QStringLiteral("its schema yavlo is version %1, newer than this Yavlo knows (%2): "
                          "update Yavlo on this computer")
        .arg(version)
        .arg(kVersion);
}

} // namespace

// Each case lists its statements in the order they must run: functions before the triggers that
// call them, and tables before their indexes and triggers.
QStringList migrationTo(int version) {
    switch (version) {
    // keep_record_facts compares the old and new row as jsonb without note and words, so an update
    // that touches any other column raises; words is generated from the note and changes with it.
    // Records refuse deletes, while files, samples and audit refuse both updates and deletes, and
    // all four refuse TRUNCATE. Worked id check: a hash beginning ffffffffffffffff reads as bigint
    // −1, and the mask leaves 9223372036854775807.
    case 1:
        return {
            QStringLiteral(
                "CREATE FUNCTION yavlo.refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$"
                " BEGIN RAISE EXCEPTION 'yavlo.% keeps what the sites sent', TG_TABLE_NAME;"
                " END $$"),
            QStringLiteral(
                "CREATE FUNCTION yavlo.keep_record_facts() RETURNS trigger LANGUAGE plpgsql AS $$"
                " BEGIN"
                " IF to_jsonb(OLD) - 'note' - 'words' IS DISTINCT FROM"
                " to_jsonb(NEW) - 'note' - 'words' THEN"
                " RAISE EXCEPTION 'a record keeps its facts; only its note changes';"
                " END IF;"
                " RETURN NEW;"
                " END $$"),
            QStringLiteral(
                "CREATE TABLE yavlo.records ("
                " id bigint PRIMARY KEY,"
                " sha256 text NOT NULL UNIQUE CHECK (sha256 ~ '^[0-9a-f]{64}$'),"
                " site text NOT NULL,"
                " logger text NOT NULL,"
                " model text NOT NULL,"
                " device_type integer NOT NULL,"
                " interval_s integer,"
                " unit text,"
                " total_records integer,"
                " samples integer NOT NULL,"
                " first_local timestamp,"
                " last_local timestamp,"
                " zone text,"
                " utc_offset_s integer,"
                " source_kind text NOT NULL,"
                " source_port text,"
                " source_time_utc timestamptz,"
                " path text,"
                " complete boolean,"
                " filed_utc timestamptz NOT NULL,"
                " host text NOT NULL,"
                " login text NOT NULL,"
                " alarm_channel integer,"
                " alarm_high double precision,"
                " alarm_low double precision,"
                " alarm_condition integer,"
                " alarm_errors boolean,"
                " alarm_samples integer,"
                " alarm_events integer,"
                " alarm_first_local timestamp,"
                " alarm_longest integer,"
                " alarm_seconds bigint,"
                " note text NOT NULL DEFAULT '',"
                " synced_utc timestamptz NOT NULL DEFAULT now(),"
                // The words of the identifier, path and note, split where the local archive's
                // text index splits them (at anything but a letter or digit).
                " words tsvector GENERATED ALWAYS AS (to_tsvector('simple'::regconfig,"
                " regexp_replace(lower(logger || ' ' || coalesce(path, '') || ' ' || note),"
                " '[^[:alnum:]]+', ' ', 'g'))) STORED,"
                // A record's number is the first 63 bits of its hash, the same on every server:
                // a site's own server can feed a central one without renumbering anything.
                " CHECK (id = ('x' || substr(sha256, 1, 16))::bit(64)::bigint"
                " & 9223372036854775807))"),
            QStringLiteral("CREATE INDEX records_site ON yavlo.records (site)"),
            QStringLiteral("CREATE INDEX records_logger ON yavlo.records (logger)"),
            QStringLiteral("CREATE INDEX records_first ON yavlo.records (first_local)"),
            QStringLiteral("CREATE INDEX records_last ON yavlo.records (last_local)"),
            QStringLiteral("CREATE INDEX records_words ON yavlo.records USING gin (words)"),
            QStringLiteral("CREATE TABLE yavlo.record_files ("
                           " record_id bigint PRIMARY KEY REFERENCES yavlo.records (id),"
                           " bytes bytea NOT NULL)"),
            // No foreign key to the records: checking it row by row made loading the samples
            // three times as slow. The sync writes a record and its samples in one transaction.
            QStringLiteral("CREATE TABLE yavlo.samples ("
                           " record_id bigint NOT NULL,"
                           " n integer NOT NULL,"
                           " time_local timestamp NOT NULL,"
                           " temperature double precision,"
                           " temperature2 double precision,"
                           " humidity double precision,"
                           " PRIMARY KEY (record_id, n))"),
            QStringLiteral("CREATE TABLE yavlo.audit ("
                           " site text NOT NULL,"
                           " seq bigint NOT NULL,"
                           " time_utc text NOT NULL,"
                           " login text NOT NULL,"
                           " host text NOT NULL,"
                           " program text NOT NULL,"
                           " version text NOT NULL,"
                           " action text NOT NULL,"
                           " logger text,"
                           " record_sha256 text,"
                           " path text,"
                           " details text NOT NULL,"
                           " previous_hash text NOT NULL,"
                           " row_hash text NOT NULL,"
                           " synced_utc timestamptz NOT NULL DEFAULT now(),"
                           " PRIMARY KEY (site, seq),"
                           " UNIQUE (site, row_hash))"),
            QStringLiteral("CREATE INDEX audit_logger ON yavlo.audit (logger)"),
            QStringLiteral("CREATE INDEX audit_record ON yavlo.audit (record_sha256)"),
            QStringLiteral("CREATE TRIGGER records_keep_facts BEFORE UPDATE ON yavlo.records"
                           " FOR EACH ROW EXECUTE FUNCTION yavlo.keep_record_facts()"),
            QStringLiteral("CREATE TRIGGER records_kept BEFORE DELETE ON yavlo.records"
                           " FOR EACH ROW EXECUTE FUNCTION yavlo.refuse_change()"),
            QStringLiteral("CREATE TRIGGER record_files_kept BEFORE UPDATE OR DELETE ON"
                           " yavlo.record_files FOR EACH ROW EXECUTE FUNCTION"
                           " yavlo.refuse_change()"),
            QStringLiteral("CREATE TRIGGER samples_kept BEFORE UPDATE OR DELETE ON yavlo.samples"
                           " FOR EACH ROW EXECUTE FUNCTION yavlo.refuse_change()"),
            QStringLiteral("CREATE TRIGGER audit_kept BEFORE UPDATE OR DELETE ON yavlo.audit"
                           " FOR EACH ROW EXECUTE FUNCTION yavlo.refuse_change()"),
            QStringLiteral("CREATE TRIGGER records_not_emptied BEFORE TRUNCATE ON yavlo.records"
                           " EXECUTE FUNCTION yavlo.refuse_change()"),
            QStringLiteral("CREATE TRIGGER record_files_not_emptied BEFORE TRUNCATE ON"
                           " yavlo.record_files EXECUTE FUNCTION yavlo.refuse_change()"),
            QStringLiteral("CREATE TRIGGER samples_not_emptied BEFORE TRUNCATE ON yavlo.samples"
                           " EXECUTE FUNCTION yavlo.refuse_change()"),
            QStringLiteral("CREATE TRIGGER audit_not_emptied BEFORE TRUNCATE ON yavlo.audit"
                           " EXECUTE FUNCTION yavlo.refuse_change()"),
        };
    // The insert fills the new table from what earlier syncs left behind. Each site gets its first
    // and last synced_utc across its records and audit rows, plus its highest audit seq with that
    // row's hash, or 0 and NULL when it sent no audit rows. records_here starts at 0.
    case 2:
        // Each site's last finished sync: when and from where; the last audit row it had sent,
        // which lets a check of the trail on the server notice rows cut off its end; and how many
        // of its records, in its filing order, are known to be here (with the last one's hash,
        // to tell that it is still the same archive), so that a sync asks about newer ones only.
        return {
            QStringLiteral("CREATE TABLE yavlo.sites ("
                           " site text PRIMARY KEY,"
                           " first_sync_utc timestamptz NOT NULL,"
                           " last_sync_utc timestamptz,"
                           " last_host text,"
                           " last_login text,"
                           " last_program text,"
                           " last_version text,"
                           " audit_last_seq bigint NOT NULL DEFAULT 0,"
                           " audit_last_hash text,"
                           " records_here bigint NOT NULL DEFAULT 0,"
                           " records_here_last_hash text)"),
            QStringLiteral(
                "INSERT INTO yavlo.sites (site, first_sync_utc, last_sync_utc, audit_last_seq,"
                " audit_last_hash)"
                " SELECT s.site, s.first, s.last, coalesce(h.seq, 0), h.row_hash"
                " FROM (SELECT site, min(synced_utc) AS first, max(synced_utc) AS last"
                " FROM (SELECT site, synced_utc FROM yavlo.records"
                " UNION ALL SELECT site, synced_utc FROM yavlo.audit) AS sent"
                " GROUP BY site) AS s"
                " LEFT JOIN LATERAL (SELECT seq, row_hash FROM yavlo.audit AS a"
                " WHERE a.site = s.site ORDER BY seq DESC LIMIT 1) AS h ON true"),
        };
    // Only versions 1 and 2 have steps; prepare asks for *v + 1 through kVersion only.
    default:
        return {};
    }
}

// prepare calls this before opening its transaction, so a missing table can be recognised by its
// error state rather than checked first.
std::optional<int> version(postgres::Connection& c, QString& error) {
    // One question in the usual case, where the schema is there.
    const postgres::Result v =
        c.exec(QStringLiteral("SELECT max(version) FROM yavlo.schema_version"));
    if (v.ok() && v.rows() == 1) return static_cast<int>(v.optionalInteger(0, 0).value_or(0));
    if (v.sqlState() == QLatin1String("42P01") || v.sqlState() == QLatin1String("3F000"))
        return 0; // no such table, no such schema
    // Any other error state gives no value, with the server's message.
    error = v.error();
    return std::nullopt;
}

// When the stored version equals kVersion, the whole call costs one query and opens no
// transaction.
Readiness prepare(postgres::Connection& c, QString& error) {
    std::optional<int> v = version(c, error);
    if (!v) return Readiness::Failed;
    if (*v == kVersion) return Readiness::Ready;
    // A newer schema is reported before any transaction is begun, and nothing is changed.
    if (*v > kVersion) {
        error = newer(*v);
        return Readiness::Newer;
    }
    // Every failure after begin goes through here, so the transaction is rolled back and no
    // half-made schema stays.
    const auto failed = [&](const postgres::Result& r) {
        error = QStringLiteral("cannot make or update its schema yavlo: ") + r.error();
        c.rollback();
        return Readiness::Failed;
    };
    if (const postgres::Result r = c.begin(); !r.ok()) return failed(r);
    // pg_advisory_xact_lock waits while another transaction holds the same key and frees it at
    // commit or rollback. A second site syncing for the first time waits here, then finds the
    // finished schema.
    if (const postgres::Result r = c.exec(QLatin1String(kLock)); !r.ok()) return failed(r);
    v = versionHere(c, error); // another site may have done it meanwhile
    // The rollback only releases the lock, since nothing was changed. A version reached meanwhile
    // ends the call as Ready or Newer.
    if (!v || *v >= kVersion) {
        c.rollback();
        if (!v) return Readiness::Failed;
        if (*v == kVersion) return Readiness::Ready;
        error = newer(*v);
        return Readiness::Newer;
    }
    // Version 0 also covers a schema yavlo with no version table, so any relation already inside
    // it means that schema belongs to another program.
    if (*v == 0) {
        const postgres::Result foreign = c.exec(QStringLiteral(
            "SELECT count(*) FROM pg_class AS c JOIN pg_namespace AS n ON n.oid = c.relnamespace"
            " WHERE n.nspname = 'yavlo'"));
        if (!foreign.ok()) return failed(foreign);
        // Example: a schema yavlo holding one foreign table counts 1, and Yavlo returns Foreign
        // without creating anything.
        if (foreign.integer(0, 0) > 0) {
            c.rollback();
            error = QStringLiteral("it has a schema yavlo that another program made (it has no "
                                   "yavlo.schema_version); Yavlo leaves it alone");
            return Readiness::Foreign;
        }
        // The version table starts with one row at 0. The loop below then runs every step from 1,
        // and the UPDATE after it has a row to set.
        for (const char* step : {"CREATE SCHEMA IF NOT EXISTS yavlo",
                                 "CREATE TABLE yavlo.schema_version (version integer NOT NULL)",
                                 "INSERT INTO yavlo.schema_version (version) VALUES (0)"})
            if (const postgres::Result r = c.exec(QLatin1String(step)); !r.ok()) return failed(r);
    }
    // Example: a server at version 1 runs only migrationTo(2); a fresh one runs 1 and then 2.
    for (int to = *v + 1; to <= kVersion; ++to)
        for (const QString& step : migrationTo(to))
            if (const postgres::Result r = c.exec(step); !r.ok()) return failed(r);
    // The UPDATE has no WHERE, so it sets the version on every row of schema_version.
    if (const postgres::Result r =
            c.exec(QStringLiteral("UPDATE yavlo.schema_version SET version = $1"),
                   postgres::Params().integer(kVersion));
        !r.ok())
        return failed(r);
    // Other sessions see nothing of the new schema until this commit; a failed commit is still
    // passed to failed(), which rolls back.
    if (const postgres::Result r = c.commit(); !r.ok()) return failed(r);
    return Readiness::Ready;
}

} // namespace yavlo::archive::serverschema
