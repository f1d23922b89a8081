-- The schema yavlo as the first version of the sync made it (schema version 1), for the test
-- that a server made then is brought up to date.
CREATE SCHEMA yavlo;
CREATE TABLE yavlo.schema_version (version integer NOT NULL);
INSERT INTO yavlo.schema_version (version) VALUES (1);
CREATE FUNCTION yavlo.refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'yavlo.% keeps what the sites sent', TG_TABLE_NAME; END $$;
CREATE FUNCTION yavlo.keep_record_facts() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF to_jsonb(OLD) - 'note' - 'words' IS DISTINCT FROM to_jsonb(NEW) - 'note' - 'words' THEN RAISE EXCEPTION 'a record keeps its facts; only its note changes'; END IF; RETURN NEW; END $$;
CREATE TABLE yavlo.records ( id bigint PRIMARY KEY, sha256 text NOT NULL UNIQUE CHECK (sha256 ~ '^[0-9a-f]{64}$'), site text NOT NULL, logger text NOT NULL, model text NOT NULL, device_type integer NOT NULL, interval_s integer, unit text, total_records integer, samples integer NOT NULL, first_local timestamp, last_local timestamp, zone text, utc_offset_s integer, source_kind text NOT NULL, source_port text, source_time_utc timestamptz, path text, complete boolean, filed_utc timestamptz NOT NULL, host text NOT NULL, login text NOT NULL, alarm_channel integer, alarm_high double precision, alarm_low double precision, alarm_condition integer, alarm_errors boolean, alarm_samples integer, alarm_events integer, alarm_first_local timestamp, alarm_longest integer, alarm_seconds bigint, note text NOT NULL DEFAULT '', synced_utc timestamptz NOT NULL DEFAULT now(), words tsvector GENERATED ALWAYS AS (to_tsvector('simple'::regconfig, regexp_replace(lower(logger || ' ' || coalesce(path, '') || ' ' || note), '[^[:alnum:]]+', ' ', 'g'))) STORED, CHECK (id = ('x' || substr(sha256, 1, 16))::bit(64)::bigint & 9223372036854775807));
CREATE INDEX records_site ON yavlo.records (site);
CREATE INDEX records_logger ON yavlo.records (logger);
CREATE INDEX records_first ON yavlo.records (first_local);
CREATE INDEX records_last ON yavlo.records (last_local);
CREATE INDEX records_words ON yavlo.records USING gin (words);
CREATE TABLE yavlo.record_files ( record_id bigint PRIMARY KEY REFERENCES yavlo.records (id), bytes bytea NOT NULL);
CREATE TABLE yavlo.samples ( record_id bigint NOT NULL, n integer NOT NULL, time_local timestamp NOT NULL, temperature double precision, temperature2 double precision, humidity double precision, PRIMARY KEY (record_id, n));
CREATE TABLE yavlo.audit ( site text NOT NULL, seq bigint NOT NULL, time_utc text NOT NULL, login text NOT NULL, host text NOT NULL, program text NOT NULL, version text NOT NULL, action text NOT NULL, logger text, record_sha256 text, path text, details text NOT NULL, previous_hash text NOT NULL, row_hash text NOT NULL, synced_utc timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (site, seq), UNIQUE (site, row_hash));
CREATE INDEX audit_logger ON yavlo.audit (logger);
CREATE INDEX audit_record ON yavlo.audit (record_sha256);
CREATE TRIGGER records_keep_facts BEFORE UPDATE ON yavlo.records FOR EACH ROW EXECUTE FUNCTION yavlo.keep_record_facts();
CREATE TRIGGER records_kept BEFORE DELETE ON yavlo.records FOR EACH ROW EXECUTE FUNCTION yavlo.refuse_change();
CREATE TRIGGER record_files_kept BEFORE UPDATE OR DELETE ON yavlo.record_files FOR EACH ROW EXECUTE FUNCTION yavlo.refuse_change();
CREATE TRIGGER samples_kept BEFORE UPDATE OR DELETE ON yavlo.samples FOR EACH ROW EXECUTE FUNCTION yavlo.refuse_change();
CREATE TRIGGER audit_kept BEFORE UPDATE OR DELETE ON yavlo.audit FOR EACH ROW EXECUTE FUNCTION yavlo.refuse_change();
CREATE TRIGGER records_not_emptied BEFORE TRUNCATE ON yavlo.records EXECUTE FUNCTION yavlo.refuse_change();
CREATE TRIGGER record_files_not_emptied BEFORE TRUNCATE ON yavlo.record_files EXECUTE FUNCTION yavlo.refuse_change();
CREATE TRIGGER samples_not_emptied BEFORE TRUNCATE ON yavlo.samples EXECUTE FUNCTION yavlo.refuse_change();
CREATE TRIGGER audit_not_emptied BEFORE TRUNCATE ON yavlo.audit EXECUTE FUNCTION yavlo.refuse_change();
