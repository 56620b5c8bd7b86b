-- The parts of an identification over the rows this server holds. Each is one query that
-- the planner inlines into its caller, so that the comparison runs in parallel workers.

-- Walked records per rank; the rank NULL counts the records not walked.
CREATE FUNCTION dactyra_part.counts(probe_g integer, use_g boolean)
  RETURNS TABLE(rank integer, records bigint)
  LANGUAGE sql STABLE PARALLEL SAFE
  AS $$ SELECT dactyra_walk_rank(dactyra_record_g("Features"), probe_g, use_g), count(*)
        FROM "Fingerprints" GROUP BY 1 $$;

-- The first `wanted` record IDs of one rank.
CREATE FUNCTION dactyra_part.ids(probe_g integer, use_g boolean, wanted_rank integer,
                                 wanted bigint)
  RETURNS SETOF integer
  LANGUAGE sql STABLE PARALLEL SAFE
  AS $$ SELECT "ID" FROM "Fingerprints"
        WHERE dactyra_walk_rank(dactyra_record_g("Features"), probe_g, use_g) = wanted_rank
        ORDER BY "ID" LIMIT wanted $$;

-- Records of one rank up to an ID.
CREATE FUNCTION dactyra_part.count_to(probe_g integer, use_g boolean, wanted_rank integer,
                                      last_id integer)
  RETURNS bigint
  LANGUAGE sql STABLE PARALLEL SAFE
  AS $$ SELECT count(*) FROM "Fingerprints"
        WHERE dactyra_walk_rank(dactyra_record_g("Features"), probe_g, use_g) = wanted_rank
          AND "ID" <= last_id $$;

-- The probe against every walked record from first_rank up to (last_rank, last_id): the
-- matches, every record when all_rows, and the records of the probe's finger ID.
CREATE FUNCTION dactyra_part.compare(probe bytea, probe_g integer, use_g boolean,
                                     first_rank integer, last_rank integer, last_id integer,
                                     probe_finger_id text,
                                     all_rows boolean, parameters integer[])
  RETURNS SETOF dactyra_candidate
  LANGUAGE sql STABLE PARALLEL SAFE
  AS $$ SELECT c.rank, c."ID", c."FingerID"::text, c.g, m.result, m.similarity
        FROM (SELECT "ID", "FingerID", "Features", dactyra_record_g("Features") AS g,
                     dactyra_walk_rank(dactyra_record_g("Features"), probe_g, use_g) AS rank
              FROM "Fingerprints") c,
             LATERAL dactyra_match(probe, c."Features", parameters) m
        WHERE c.rank >= first_rank
          AND (c.rank < last_rank OR (c.rank = last_rank AND c."ID" <= last_id))
          AND (all_rows OR m.result >= 0 OR c."FingerID" = probe_finger_id) $$;
