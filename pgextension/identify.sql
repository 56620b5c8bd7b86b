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
-- The parts' rows through RETURN QUERY: PostgreSQL runs such a query to its end and lets it
-- use parallel workers, which it refuses to a SELECT INTO (that may stop after a row).
CREATE FUNCTION dactyra_part_candidates(probe bytea, probe_g integer, use_g boolean,
                                        first_rank integer, last_rank integer, last_id integer,
                                        probe_finger_id text, all_rows boolean,
                                        parameters integer[])
  RETURNS SETOF dactyra_candidate
  LANGUAGE plpgsql STABLE
  AS $$ BEGIN
    RETURN QUERY SELECT * FROM dactyra_part.compare(probe, probe_g, use_g, first_rank, last_rank,
                                                    last_id, probe_finger_id, all_rows,
                                                    parameters);
  END $$;

CREATE FUNCTION dactyra_part_counts(probe_g integer, use_g boolean)
  RETURNS TABLE(rank integer, records bigint)
  LANGUAGE plpgsql STABLE
  AS $$ BEGIN
    RETURN QUERY SELECT * FROM dactyra_part.counts(probe_g, use_g);
  END $$;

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
  -- Walked records per rank, in rank order (summed over the parts), and those not walked.
  ranks integer[];
  counts bigint[];
  unwalked bigint;
  total bigint;
  walked bigint := 0;
  wanted bigint;
  last_rank integer;
  last_id integer := 2147483647;
  candidates dactyra_candidate[] := '{}';
  window_candidates dactyra_candidate[];
  window_matched boolean;
  first integer;
  window_records bigint;
  window_wanted bigint;
  -- Records of the first window when the walk may end at the first match (the setting
  -- dactyra.first_window, else 4096).
  first_window constant bigint :=
    coalesce(nullif(current_setting('dactyra.first_window', true), '')::bigint, 4096);
  stop integer;
  compared_count bigint;
  was_found boolean := false;
  c dactyra_candidate;
BEGIN
  IF database_percent IS NULL OR database_percent < 0 OR database_percent > 100 THEN
    RAISE EXCEPTION 'Database percent have to be in range from 0 to 100';
  END IF;
  BEGIN
    SELECT array_agg(q.rank ORDER BY q.rank) FILTER (WHERE q.rank IS NOT NULL),
           array_agg(q.records ORDER BY q.rank) FILTER (WHERE q.rank IS NOT NULL),
           coalesce(sum(q.records) FILTER (WHERE q.rank IS NULL), 0)
      INTO ranks, counts, unwalked
      FROM (SELECT p.rank, sum(p.records) AS records FROM dactyra_part_counts(probe_g, use_g) p
             GROUP BY p.rank) q;
    FOR i IN 1 .. coalesce(array_length(ranks, 1), 0) LOOP
      walked := walked + counts[i];
    END LOOP;
    total := walked + unwalked;
    wanted := CASE WHEN use_g THEN total * database_percent / 100 + 1 ELSE total END;
    last_rank := ranks[array_length(ranks, 1)];
    IF wanted < walked THEN
      -- The walk ends inside one rank, after its first (wanted - records before) records.
      walked := 0;
      FOR i IN 1 .. array_length(ranks, 1) LOOP
        IF walked + counts[i] >= wanted THEN
          last_rank := ranks[i];
          SELECT max(first_ids.id) INTO last_id
            FROM (SELECT ids.id FROM dactyra_part.ids(probe_g, use_g, last_rank, wanted - walked) ids(id)
                   ORDER BY ids.id LIMIT wanted - walked) first_ids;
          EXIT;
        END IF;
        walked := walked + counts[i];
      END LOOP;
      walked := wanted;
    END IF;
    IF walked > 0 AND match_all THEN
      SELECT array_agg(p ORDER BY p.rank, p.record_id) INTO candidates
        FROM dactyra_part_candidates(probe, probe_g, use_g, ranks[1], last_rank, last_id,
                                     probe_finger_id, all_rows, parameters) p;
    ELSIF walked > 0 THEN
      -- Up to the first match: the walk in windows of whole ranks, each twice the one before,
      -- so that a match among the nearest G values ends it early, as the station's walk ends.
      first := 1;
      window_records := 0;
      window_wanted := greatest(first_window, walked / 64, 1);
      FOR i IN 1 .. array_length(ranks, 1) LOOP
        window_records := window_records + counts[i];
        IF window_records >= window_wanted OR ranks[i] >= last_rank THEN
          SELECT array_agg(p ORDER BY p.rank, p.record_id), bool_or(p.result >= 0)
            INTO window_candidates, window_matched
            FROM dactyra_part_candidates(probe, probe_g, use_g, ranks[first], ranks[i],
                                         CASE WHEN ranks[i] = last_rank THEN last_id
                                              ELSE 2147483647 END,
                                         probe_finger_id, all_rows, parameters) p;
          candidates := candidates || coalesce(window_candidates, '{}');
          EXIT WHEN window_matched OR ranks[i] >= last_rank;
          first := i + 1;
          window_records := 0;
          window_wanted := window_wanted * 2;
        END IF;
      END LOOP;
    END IF;
    compared_count := walked;
    stop := coalesce(array_length(candidates, 1), 0);
    IF NOT match_all THEN
      FOR i IN 1 .. stop LOOP
        IF candidates[i].result >= 0 THEN
          stop := i;
          c := candidates[i];
          -- Compared: every record of the ranks before the match's, and those of its rank up
          -- to the match.
          compared_count := 0;
          FOR k IN 1 .. array_length(ranks, 1) LOOP
            EXIT WHEN ranks[k] >= c.rank;
            compared_count := compared_count + counts[k];
          END LOOP;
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
