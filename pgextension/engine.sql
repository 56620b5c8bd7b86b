-- The engine's functions, the same on every server of a gallery.

CREATE FUNCTION dactyra_features_g(features bytea) RETURNS integer
  AS 'MODULE_PATHNAME', 'dactyra_features_g'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- parameters: the station's engine parameters, flat: id, number of values, the values; in
-- the order they are applied (the mode first, as it resets the others).
CREATE FUNCTION dactyra_similarity(first bytea, second bytea, parameters integer[] DEFAULT '{}')
  RETURNS integer
  AS 'MODULE_PATHNAME', 'dactyra_similarity'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE COST 10000;

CREATE FUNCTION dactyra_match(probe bytea, candidate bytea, parameters integer[],
                              OUT result integer, OUT similarity integer)
  AS 'MODULE_PATHNAME', 'dactyra_match'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE COST 10000;

-- G of a stored record (byte 1 of the record); a record too short to hold one is walked
-- with G 255.
CREATE FUNCTION dactyra_record_g(features bytea) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  AS $$ SELECT CASE WHEN length(features) > 1 THEN get_byte(features, 1) ELSE 255 END $$;

-- A record's place in the walk by closeness of G to the probe's: its bucket's rank (the
-- probe's G first, then G + 1, G - 1, G + 2, G - 2, ...), records of one bucket in order of
-- their IDs. Bucket 255 is walked only from a probe of G 255 (NULL: not walked). Without
-- the walk every record has rank 0 and the order is that of the IDs.
CREATE FUNCTION dactyra_walk_rank(g integer, probe_g integer, use_g boolean) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  AS $$ SELECT CASE WHEN NOT use_g THEN 0
                    WHEN g = 255 AND probe_g <> 255 THEN NULL
                    ELSE 2 * abs(g - probe_g) - (g > probe_g)::integer END $$;

CREATE TYPE dactyra_candidate AS (rank integer, record_id integer, finger_id text, g integer,
                                  result integer, similarity integer);

CREATE SCHEMA dactyra_part;
