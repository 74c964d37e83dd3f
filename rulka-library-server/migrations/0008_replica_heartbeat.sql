-- A counter the servers raise now and then on the primary and read on a
-- hot standby: a standby that shows a value has replayed every transaction
-- that committed before the one that wrote it, so the servers know how far
-- behind it is without reading positions in the write-ahead log (which can
-- stand still at a partly written record while the primary is idle).
CREATE TABLE library.heartbeat (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  beat bigint NOT NULL DEFAULT 0
);
INSERT INTO library.heartbeat DEFAULT VALUES;

-- The row lock orders the beats of several servers as their commits.
CREATE FUNCTION api.heartbeat() RETURNS bigint
LANGUAGE sql SECURITY DEFINER SET search_path = library, pg_temp AS $$
  UPDATE heartbeat SET beat = beat + 1 RETURNING beat
$$;

CREATE FUNCTION api.heartbeat_seen() RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = library, pg_temp AS $$
  SELECT beat FROM heartbeat
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA api FROM PUBLIC;
GRANT EXECUTE ON FUNCTION api.heartbeat(), api.heartbeat_seen() TO rulka_api;
