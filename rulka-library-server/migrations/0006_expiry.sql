-- Reservations never finalized (a client that stopped halfway) expire after
-- a day, their objects with them (ON DELETE CASCADE), so they stop counting
-- against the owner's quotas. The servers run this on a schedule; when
-- several run it at once, one does the work. Also drops staging rows that a
-- transaction left behind (the server itself never commits one).
CREATE FUNCTION api.expire_abandoned() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_count integer;
BEGIN
  IF NOT pg_try_advisory_xact_lock(7422063) THEN
    RETURN 0;
  END IF;
  DELETE FROM publications WHERE status = 'reserved' AND created_at < now() - interval '1 day';
  GET DIAGNOSTICS v_count = ROW_COUNT;
  DELETE FROM intake.incoming;
  RETURN v_count;
END $$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA api FROM PUBLIC;
GRANT EXECUTE ON FUNCTION api.expire_abandoned() TO rulka_api;
