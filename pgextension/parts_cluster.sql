-- The parts of an identification over the shards of the PL/Proxy cluster "dactyra_shards":
-- each runs on every shard at once, and the shards' rows together are the answer.

CREATE FUNCTION dactyra_part.counts(probe_g integer, use_g boolean)
  RETURNS TABLE(rank integer, records bigint)
  LANGUAGE plproxy
  AS $$ CLUSTER 'dactyra_shards'; RUN ON ALL; $$;

CREATE FUNCTION dactyra_part.ids(probe_g integer, use_g boolean, wanted_rank integer,
                                 wanted bigint)
  RETURNS SETOF integer
  LANGUAGE plproxy
  AS $$ CLUSTER 'dactyra_shards'; RUN ON ALL; $$;

CREATE FUNCTION dactyra_part.count_to(probe_g integer, use_g boolean, wanted_rank integer,
                                      last_id integer)
  RETURNS SETOF bigint
  LANGUAGE plproxy
  AS $$ CLUSTER 'dactyra_shards'; RUN ON ALL; $$;

CREATE FUNCTION dactyra_part.compare(probe bytea, probe_g integer, use_g boolean,
                                     first_rank integer, last_rank integer, last_id integer,
                                     probe_finger_id text,
                                     all_rows boolean, parameters integer[])
  RETURNS SETOF dactyra_candidate
  LANGUAGE plproxy
  AS $$ CLUSTER 'dactyra_shards'; RUN ON ALL; $$;
