-- Object bodies move in pieces: an upload is copied into a staging table
-- (COPY streams it) and moved into place in the same transaction, and a
-- download reads a published object piece by piece. The server never holds
-- a whole file in memory.
--
-- Objects are stored uncompressed (packages and PNGs are compressed
-- already), so reading a piece fetches only that piece.
ALTER TABLE library.objects ALTER COLUMN data SET STORAGE EXTERNAL;

-- A row here lives only inside the transaction that copied it in:
-- api.store_incoming moves it out before that transaction commits, so the
-- table needs no crash safety (UNLOGGED: no WAL for bodies in transit). The
-- request role may add rows (the data column only) and nothing else.
CREATE SCHEMA intake;
CREATE UNLOGGED TABLE intake.incoming (
  xact xid8 NOT NULL DEFAULT pg_current_xact_id(),
  data bytea NOT NULL
);
ALTER TABLE intake.incoming ALTER COLUMN data SET STORAGE EXTERNAL;
REVOKE ALL ON SCHEMA intake FROM PUBLIC;
REVOKE ALL ON intake.incoming FROM PUBLIC;
GRANT USAGE ON SCHEMA intake TO rulka_api;
GRANT INSERT (data) ON intake.incoming TO rulka_api;

-- Stores the body this transaction copied into intake.incoming as
-- `p_bucket`/`p_name`, with the checks of an upload.
CREATE FUNCTION api.store_incoming(p_access bytea, p_bucket text, p_name text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_user uuid := caller(p_access, true);
  v_publication uuid;
  v_count integer;
  v_length bigint;
BEGIN
  SELECT count(*), max(octet_length(data)) INTO v_count, v_length
    FROM intake.incoming WHERE xact = pg_current_xact_id();
  IF v_count <> 1 THEN
    PERFORM fail('400', 'no body');
  END IF;
  PERFORM pg_advisory_xact_lock(hashtext(v_user::text));
  v_publication := check_upload(v_user, p_bucket, p_name, v_length);
  INSERT INTO objects (bucket, name, publication_id, owner_id, content_type, data)
  SELECT p_bucket, p_name, v_publication, v_user,
         CASE p_bucket WHEN 'rulka-thumbnails' THEN 'image/png' ELSE 'application/octet-stream' END, i.data
    FROM intake.incoming i WHERE i.xact = pg_current_xact_id()
  ON CONFLICT (bucket, name) DO UPDATE SET data = excluded.data, created_at = now();
  DELETE FROM intake.incoming WHERE xact = pg_current_xact_id();
  RETURN jsonb_build_object('Key', p_bucket || '/' || p_name);
END $$;

-- The length of a published publication's object; NULL when there is none.
CREATE FUNCTION api.storage_size(p_bucket text, p_name text) RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = library, pg_temp AS $$
  SELECT octet_length(o.data)::bigint FROM objects o JOIN publications p ON p.id = o.publication_id
   WHERE o.bucket = p_bucket AND o.name = p_name AND p.status = 'published'
$$;

-- Up to `p_length` bytes of that object from byte `p_offset` (from 0).
CREATE FUNCTION api.storage_read(p_bucket text, p_name text, p_offset bigint, p_length integer) RETURNS bytea
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = library, pg_temp AS $$
  SELECT substring(o.data FROM (p_offset + 1)::integer FOR p_length) FROM objects o JOIN publications p ON p.id = o.publication_id
   WHERE o.bucket = p_bucket AND o.name = p_name AND p.status = 'published'
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA api FROM PUBLIC;
GRANT EXECUTE ON FUNCTION api.store_incoming(bytea, text, text), api.storage_size(text, text),
  api.storage_read(text, text, bigint, integer)
TO rulka_api;
