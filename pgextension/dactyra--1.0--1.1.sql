-- Prepared candidates: each row of "Fingerprints" may keep its record's side of a comparison
-- prepared once (the column "Prepared", about 2 bytes per minutia pair), written by a trigger
-- for the parameters the database prepares for, so that identification does not build it
-- again for every probe. The rows stay the truth: a block is used only where it was made
-- from the row's record for the probe's matching parameters, every other row is matched from
-- its record, with the same results.
\echo Use ALTER EXTENSION dactyra UPDATE to load this file. \quit

-- The prepared block of a record for the parameters given (flat, as dactyra_match takes
-- them); NULL for a record that is not valid.
CREATE FUNCTION dactyra_prepare(features bytea, parameters integer[] DEFAULT '{}')
  RETURNS bytea
  AS 'MODULE_PATHNAME', 'dactyra_prepare'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE COST 1000;

-- Whether a stored block was made for these parameters (a probe matched with them uses it).
CREATE FUNCTION dactyra_prepared_fits(prepared bytea, parameters integer[] DEFAULT '{}')
  RETURNS boolean
  AS 'MODULE_PATHNAME', 'dactyra_prepared_fits'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- dactyra_match with the row's block (NULL where the row has none): the same results.
CREATE FUNCTION dactyra_match_prepared(probe bytea, candidate bytea, prepared bytea,
                                       parameters integer[],
                                       OUT result integer, OUT similarity integer)
  AS 'MODULE_PATHNAME', 'dactyra_match_prepared'
  LANGUAGE C IMMUTABLE PARALLEL SAFE COST 10000;

-- Writes the row's block as the row is written, whoever writes it (a station, an import, a
-- coordinator through its foreign partitions); its argument is the parameter list. In C, as
-- it runs for every row of an import, and reads no schema search path (a coordinator's
-- sessions on the shard search only the catalog's).
CREATE FUNCTION dactyra_prepare_row() RETURNS trigger
  AS 'MODULE_PATHNAME', 'dactyra_prepare_row'
  LANGUAGE C;

-- Makes "Fingerprints" keep prepared blocks for the parameters given ('{}': the engine's
-- defaults), or none (NULL): the column added where missing, every row's block written
-- anew, and the trigger that writes those of new rows. Returns the number of rows. Rows that
-- stations write meanwhile wait for the table and are prepared too.
CREATE FUNCTION dactyra_prepare_table(parameters integer[] DEFAULT '{}') RETURNS bigint
  LANGUAGE plpgsql
  AS $$
DECLARE
  prepared_rows bigint;
BEGIN
  IF to_regclass('"Fingerprints"') IS NULL THEN
    RAISE EXCEPTION 'the database holds no table "Fingerprints"';
  END IF;
  IF parameters IS NOT NULL THEN
    -- A list the engine refuses fails here, not at every later insert.
    PERFORM dactyra_prepared_fits('\x'::bytea, parameters);
  END IF;
  LOCK TABLE "Fingerprints" IN SHARE ROW EXCLUSIVE MODE;
  ALTER TABLE "Fingerprints" ADD COLUMN IF NOT EXISTS "Prepared" bytea;
  DROP TRIGGER IF EXISTS dactyra_prepare ON "Fingerprints";
  IF parameters IS NULL THEN
    UPDATE "Fingerprints" SET "Prepared" = NULL WHERE "Prepared" IS NOT NULL;
  ELSE
    UPDATE "Fingerprints" SET "Prepared" = dactyra_prepare("Features", parameters);
    EXECUTE format('CREATE TRIGGER dactyra_prepare BEFORE INSERT OR UPDATE OF "Features" ON '
                   '"Fingerprints" FOR EACH ROW EXECUTE FUNCTION @extschema@.dactyra_prepare_row(%L)',
                   parameters::text);
  END IF;
  SELECT count(*) INTO prepared_rows FROM "Fingerprints";
  RETURN prepared_rows;
END
$$;

-- The comparing part through the rows' blocks where the table keeps them, else as before.
-- Each branch runs through RETURN QUERY, which lets it use parallel workers.
CREATE OR REPLACE FUNCTION dactyra_part.compare(probe bytea, probe_g integer, use_g boolean,
                                                first_rank integer, last_rank integer,
                                                last_id integer, probe_finger_id text,
                                                all_rows boolean, parameters integer[])
  RETURNS SETOF dactyra_candidate
  LANGUAGE plpgsql STABLE PARALLEL RESTRICTED
  AS $$ BEGIN
    IF EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = '"Fingerprints"'::regclass
                                             AND attname = 'Prepared' AND NOT attisdropped) THEN
      RETURN QUERY
        SELECT c.rank, c."ID", c."FingerID"::text, c.g, m.result, m.similarity
          FROM (SELECT "ID", "FingerID", "Features", "Prepared",
                       dactyra_record_g("Features") AS g,
                       dactyra_walk_rank(dactyra_record_g("Features"), probe_g, use_g) AS rank
                  FROM "Fingerprints") c,
               LATERAL dactyra_match_prepared(probe, c."Features", c."Prepared", parameters) m
         WHERE c.rank >= first_rank
           AND (c.rank < last_rank OR (c.rank = last_rank AND c."ID" <= last_id))
           AND (all_rows OR m.result >= 0 OR c."FingerID" = probe_finger_id);
    ELSE
      RETURN QUERY
        SELECT c.rank, c."ID", c."FingerID"::text, c.g, m.result, m.similarity
          FROM (SELECT "ID", "FingerID", "Features", dactyra_record_g("Features") AS g,
                       dactyra_walk_rank(dactyra_record_g("Features"), probe_g, use_g) AS rank
                  FROM "Fingerprints") c,
               LATERAL dactyra_match(probe, c."Features", parameters) m
         WHERE c.rank >= first_rank
           AND (c.rank < last_rank OR (c.rank = last_rank AND c."ID" <= last_id))
           AND (all_rows OR m.result >= 0 OR c."FingerID" = probe_finger_id);
    END IF;
  END $$;

-- A database whose table exists keeps blocks for the engine's defaults from now on (a table
-- made later: SELECT dactyra_prepare_table(), as the PostgreSQL provider does when it makes
-- the table).
DO $$ BEGIN
  IF to_regclass('"Fingerprints"') IS NOT NULL THEN PERFORM dactyra_prepare_table(); END IF;
END $$;
