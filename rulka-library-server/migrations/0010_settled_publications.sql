-- Uploads and finalize exclude each other: an upload's checks lock its
-- publication's row for share, which finalize locks for update. An upload
-- that began first ends before finalize reads the objects (and its bytes
-- are what finalize checks the digest against); one that comes after
-- finalize sees the publication published and is refused. So a published
-- item never changes bytes.
CREATE OR REPLACE FUNCTION library.check_upload(p_user uuid, p_bucket text, p_name text, p_length bigint) RETURNS uuid
LANGUAGE plpgsql SET search_path = library, pg_temp AS $$
DECLARE
  v_parts text[] := string_to_array(p_name, '/');
  v_publication publications;
  v_stored bigint;
  v_quota bigint;
BEGIN
  IF bucket_object(p_bucket) IS NULL THEN
    PERFORM fail('404', 'no such bucket');
  END IF;
  IF array_length(v_parts, 1) IS DISTINCT FROM 3
     OR v_parts[1] !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
     OR v_parts[2] !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
     OR v_parts[3] <> bucket_object(p_bucket) THEN
    PERFORM fail('400', 'bad object name');
  END IF;
  IF v_parts[1] <> p_user::text THEN
    PERFORM fail('403', 'not the caller''s folder');
  END IF;
  SELECT * INTO v_publication FROM publications WHERE id = v_parts[2]::uuid FOR SHARE;
  IF NOT FOUND OR v_publication.owner_id <> p_user OR v_publication.status <> 'reserved' THEN
    PERFORM fail('403', 'no reservation');
  END IF;
  IF p_length > bucket_limit(p_bucket) THEN
    PERFORM fail('413', 'file too large');
  END IF;
  SELECT coalesce(sum(coalesce(store_size, octet_length(data))), 0) INTO v_stored FROM objects
   WHERE owner_id = p_user AND NOT (bucket = p_bucket AND name = p_name);
  SELECT max_stored_bytes INTO v_quota FROM settings;
  IF v_stored + p_length > v_quota THEN
    PERFORM fail('507', 'storage quota');
  END IF;
  RETURN v_publication.id;
END $$;

-- Signing out: the session of an access token, its whole family of
-- refreshed tokens, is revoked. The token may have expired already (a
-- program signing out after a while away); one unknown or revoked is
-- refused.
CREATE FUNCTION api.revoke(p_access bytea) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_family uuid;
BEGIN
  SELECT family INTO v_family FROM tokens WHERE access_hash = p_access AND NOT revoked;
  IF NOT FOUND THEN
    PERFORM fail('401', 'token refused');
  END IF;
  UPDATE tokens SET revoked = true WHERE family = v_family;
END $$;

REVOKE ALL ON FUNCTION api.revoke(bytea) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION api.revoke(bytea) TO rulka_auth;
