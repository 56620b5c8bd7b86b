-- Identification of one probe with exactly the results of the station's own: the records are
-- walked in order of closeness of their G to the probe's (ties in order of the record IDs),
-- or all in order of their IDs without use_g; with use_g at most database_percent % of the
-- records (integer division) plus one are compared; without match_all the first match ends
-- the walk, with it every compared record is matched.
--
-- Returns one row per listed candidate in the order of the walk (the matches, or every
-- compared record with all_rows), then one closing row whose record_id is NULL: its
-- compared column is the number of records compared and its id_found column tells whether one
-- of them has the probe's finger ID.
--
-- The parts do the work where the rows are (this server, or every shard of a cluster at
-- once); a part that fails because a server did not answer fails the whole identification:
-- never a partial answer presented as complete.
CREATE FUNCTION dactyra_identify(probe bytea, probe_finger_id text DEFAULT '',
                                 use_g boolean DEFAULT true, database_percent integer DEFAULT 100,
                                 match_all boolean DEFAULT false, all_rows boolean DEFAULT false,
                                 parameters integer[] DEFAULT '{}')
  RETURNS TABLE(record_id integer, finger_id text, g integer, result integer, similarity integer,
                compared bigint, id_found boolean)
  LANGUAGE plpgsql STABLE
  AS $$
DECLARE
  probe_g integer := dactyra_features_g(probe);
  total bigint;
  walked bigint;
  wanted bigint;
  last_rank integer;
  last_id integer;
  wanted_in_rank bigint;
  candidates dactyra_candidate[];
  stop integer;
  compared_count bigint;
  was_found boolean := false;
  c dactyra_candidate;
BEGIN
  IF database_percent IS NULL OR database_percent < 0 OR database_percent > 100 THEN
    RAISE EXCEPTION 'Database percent have to be in range from 0 to 100';
  END IF;
  BEGIN
    SELECT coalesce(sum(p.records), 0), coalesce(sum(p.records) FILTER (WHERE p.rank IS NOT NULL), 0),
           max(p.rank)
      INTO total, walked, last_rank
      FROM dactyra_part.counts(probe_g, use_g) p;
    wanted := CASE WHEN use_g THEN total * database_percent / 100 + 1 ELSE total END;
    last_id := 2147483647;
    IF wanted < walked THEN
      -- The walk ends inside one rank: after its first wanted_in_rank records.
      SELECT q.rank, wanted - (q.running - q.records)
        INTO last_rank, wanted_in_rank
        FROM (SELECT s.rank, s.records, sum(s.records) OVER (ORDER BY s.rank) AS running
                FROM (SELECT p.rank, sum(p.records) AS records FROM dactyra_part.counts(probe_g, use_g) p
                       WHERE p.rank IS NOT NULL GROUP BY p.rank) s) q
       WHERE q.running >= wanted ORDER BY q.rank LIMIT 1;
      SELECT max(i) INTO last_id
        FROM (SELECT i FROM dactyra_part.ids(probe_g, use_g, last_rank, wanted_in_rank) i
               ORDER BY i LIMIT wanted_in_rank) first_ids;
      walked := wanted;
    END IF;
    IF walked > 0 THEN
      SELECT array_agg(p ORDER BY p.rank, p.record_id) INTO candidates
        FROM dactyra_part.compare(probe, probe_g, use_g, last_rank, last_id, probe_finger_id,
                                  all_rows, parameters) p;
    END IF;
    compared_count := walked;
    stop := coalesce(array_length(candidates, 1), 0);
    IF NOT match_all THEN
      FOR i IN 1 .. coalesce(array_length(candidates, 1), 0) LOOP
        IF candidates[i].result >= 0 THEN
          stop := i;
          c := candidates[i];
          -- Compared: every record walked before the match's rank, and those of its rank up
          -- to the match.
          SELECT coalesce(sum(p.records), 0) INTO compared_count
            FROM dactyra_part.counts(probe_g, use_g) p WHERE p.rank < c.rank;
          compared_count := compared_count +
            (SELECT coalesce(sum(n), 0) FROM dactyra_part.count_to(probe_g, use_g, c.rank, c.record_id) n);
          EXIT;
        END IF;
      END LOOP;
    END IF;
  EXCEPTION
    WHEN sqlclient_unable_to_establish_sqlconnection OR connection_exception OR connection_failure
         OR query_canceled OR admin_shutdown OR crash_shutdown OR cannot_connect_now THEN
      RAISE EXCEPTION 'not all servers answered' USING DETAIL = SQLERRM, ERRCODE = 'DY001';
  END;
  FOR i IN 1 .. stop LOOP
    c := candidates[i];
    IF c.finger_id = probe_finger_id THEN was_found := true; END IF;
    IF all_rows OR c.result >= 0 THEN
      record_id := c.record_id; finger_id := c.finger_id; g := c.g;
      result := c.result; similarity := c.similarity; compared := NULL; id_found := NULL;
      RETURN NEXT;
    END IF;
  END LOOP;
  record_id := NULL; finger_id := NULL; g := NULL; result := NULL; similarity := NULL;
  compared := compared_count; id_found := was_found;
  RETURN NEXT;
END
$$;
