-- Objects may live in a bucket of an S3-compatible store instead of the
-- data column: the row then keeps the object's key in the bucket, its length
-- and its SHA-256 (SQL cannot hash bytes it never sees), and `data` is
-- empty. Rows without a key keep their bytes here as before, so objects
-- stored before the bucket was set up are still served.
ALTER TABLE library.objects
  ADD COLUMN store_key text UNIQUE,
  ADD COLUMN store_size bigint,
  ADD COLUMN store_sha256 text;

-- Keys whose objects are to be removed from the bucket once `due_at` has
-- passed; the servers' maintenance removes the objects, then the keys. The
-- bucket has no transactions, so:
--   - an upload queues its fresh key an hour ahead (`pending`) before it
--     writes the object, and the transaction that records the object's row
--     takes the key off the queue: an object whose row never commits goes;
--   - a row that is deleted or given another object queues its old key in
--     the same transaction (the trigger below), so the bytes go exactly when
--     the row's removal commits: by remove, storage delete, a replacing
--     upload, or the expiry of an abandoned reservation.
CREATE TABLE library.store_queue (
  key text PRIMARY KEY,
  due_at timestamptz NOT NULL,
  pending boolean NOT NULL DEFAULT false
);
CREATE INDEX store_queue_due ON library.store_queue (due_at);

CREATE FUNCTION library.queue_left_object() RETURNS trigger
LANGUAGE plpgsql SET search_path = library, pg_temp AS $$
BEGIN
  IF OLD.store_key IS NOT NULL AND (TG_OP = 'DELETE' OR NEW.store_key IS DISTINCT FROM OLD.store_key) THEN
    INSERT INTO store_queue (key, due_at) VALUES (OLD.store_key, now())
    ON CONFLICT (key) DO UPDATE SET due_at = now(), pending = false;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER objects_left_store AFTER UPDATE OR DELETE ON library.objects
  FOR EACH ROW EXECUTE FUNCTION library.queue_left_object();

-- Quotas count an object by its recorded length wherever its bytes are.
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
  SELECT * INTO v_publication FROM publications WHERE id = v_parts[2]::uuid;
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

CREATE OR REPLACE FUNCTION api.finalize(p_access bytea, p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_user uuid := caller(p_access, true);
  v_pub publications := owned_publication(v_user, uuid_field(p_body, 'publication_id'));
  v_digest text := text_field(p_body, 'digest', 64);
  v_folder text := v_user::text || '/' || v_pub.id::text;
  v_size bigint;
  v_hash text;
  v_out jsonb;
BEGIN
  IF v_pub.status <> 'reserved' THEN
    PERFORM fail('409', 'not reserved');
  END IF;
  SELECT coalesce(store_size, octet_length(data)), coalesce(store_sha256, encode(sha256(data), 'hex'))
    INTO v_size, v_hash
    FROM objects WHERE bucket = 'rulka-public' AND name = v_folder || '/project.astevarulka';
  IF NOT FOUND OR NOT EXISTS (SELECT 1 FROM objects WHERE bucket = 'rulka-thumbnails'
                                                      AND name = v_folder || '/thumbnail.png') THEN
    PERFORM fail('422', 'upload missing');
  END IF;
  IF v_hash <> v_digest THEN
    PERFORM fail('422', 'digest differs');
  END IF;
  UPDATE publications SET status = 'published', package_path = v_folder || '/project.astevarulka',
         thumbnail_path = v_folder || '/thumbnail.png', byte_size = v_size, sha256 = v_hash, modified_at = now()
   WHERE id = v_pub.id;
  SELECT coalesce(jsonb_agg(record_json(p) ORDER BY p.created_at, p.id), '[]'::jsonb) INTO v_out
    FROM publications p WHERE p.owner_id = v_user AND p.document_id = v_pub.document_id AND p.id <> v_pub.id;
  RETURN v_out;
END $$;

-- Bytes copied into the database replace an object wherever it was.
CREATE OR REPLACE FUNCTION api.store_incoming(p_access bytea, p_bucket text, p_name text) RETURNS jsonb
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
  ON CONFLICT (bucket, name) DO UPDATE
    SET data = excluded.data, store_key = NULL, store_size = NULL, store_sha256 = NULL, created_at = now();
  DELETE FROM intake.incoming WHERE xact = pg_current_xact_id();
  RETURN jsonb_build_object('Key', p_bucket || '/' || p_name);
END $$;

-- Where a published publication's object is: its length, and its key in the
-- bucket (null: its bytes are in the database) with its SHA-256. NULL when
-- there is none.
CREATE FUNCTION api.storage_object(p_bucket text, p_name text) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = library, pg_temp AS $$
  SELECT jsonb_build_object('size', coalesce(o.store_size, octet_length(o.data)), 'key', o.store_key,
                            'sha256', o.store_sha256)
    FROM objects o JOIN publications p ON p.id = o.publication_id
   WHERE o.bucket = p_bucket AND o.name = p_name AND p.status = 'published'
$$;

-- Before an upload writes its object to the bucket: the upload's checks,
-- and its key queued an hour ahead. The key lies under the object's own
-- name, which the checks tie to the caller's reservation.
CREATE FUNCTION api.store_intent(p_access bytea, p_bucket text, p_name text, p_length bigint, p_key text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_user uuid := caller(p_access, true);
  v_prefix text := p_bucket || '/' || p_name || '/';
BEGIN
  IF left(p_key, length(v_prefix)) <> v_prefix OR substr(p_key, length(v_prefix) + 1) !~ '^[0-9a-f]{32}$' THEN
    PERFORM fail('400', 'bad object key');
  END IF;
  PERFORM pg_advisory_xact_lock(hashtext(v_user::text));
  PERFORM check_upload(v_user, p_bucket, p_name, p_length);
  INSERT INTO store_queue (key, due_at, pending) VALUES (p_key, now() + interval '1 hour', true);
END $$;

-- Once the object is in the bucket: the checks again, the key taken off the
-- queue, and the row recorded (a row it replaces queues its old key).
CREATE FUNCTION api.store_commit(p_access bytea, p_bucket text, p_name text, p_key text, p_length bigint,
                                 p_sha256 text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_user uuid := caller(p_access, true);
  v_publication uuid;
BEGIN
  IF p_sha256 IS NULL OR p_sha256 !~ '^[0-9a-f]{64}$' THEN
    PERFORM fail('400', 'bad digest');
  END IF;
  PERFORM pg_advisory_xact_lock(hashtext(v_user::text));
  v_publication := check_upload(v_user, p_bucket, p_name, p_length);
  -- Only a key of this object's own intent that is not yet due.
  DELETE FROM store_queue WHERE key = p_key AND pending AND due_at > now()
                            AND left(p_key, length(p_bucket || '/' || p_name || '/')) = p_bucket || '/' || p_name || '/';
  IF NOT FOUND THEN
    PERFORM fail('409', 'the object was given up');
  END IF;
  INSERT INTO objects (bucket, name, publication_id, owner_id, content_type, data, store_key, store_size, store_sha256)
  VALUES (p_bucket, p_name, v_publication, v_user,
          CASE p_bucket WHEN 'rulka-thumbnails' THEN 'image/png' ELSE 'application/octet-stream' END, '\x'::bytea,
          p_key, p_length, p_sha256)
  ON CONFLICT (bucket, name) DO UPDATE
    SET data = excluded.data, store_key = excluded.store_key, store_size = excluded.store_size,
        store_sha256 = excluded.store_sha256, created_at = now();
  RETURN jsonb_build_object('Key', p_bucket || '/' || p_name);
END $$;

-- Up to `p_limit` keys whose objects are due to go, as a JSON array. They
-- are held for ten minutes, during which no other server takes them; keys
-- whose objects could not be removed come round again after that.
CREATE FUNCTION api.store_take(p_limit integer) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = library, pg_temp AS $$
  WITH due AS (
    SELECT key FROM store_queue WHERE due_at <= now() ORDER BY due_at LIMIT p_limit FOR UPDATE SKIP LOCKED
  ), taken AS (
    UPDATE store_queue q SET due_at = now() + interval '10 minutes', pending = false
      FROM due WHERE q.key = due.key RETURNING q.key
  )
  SELECT coalesce(jsonb_agg(key), '[]'::jsonb) FROM taken
$$;

-- The keys whose objects are gone from the bucket.
CREATE FUNCTION api.store_forget(p_keys jsonb) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = library, pg_temp AS $$
  DELETE FROM store_queue WHERE NOT pending AND key IN (SELECT jsonb_array_elements_text(p_keys))
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA api FROM PUBLIC;
GRANT EXECUTE ON FUNCTION api.storage_object(text, text), api.store_intent(bytea, text, text, bigint, text),
  api.store_commit(bytea, text, text, text, bigint, text), api.store_take(integer), api.store_forget(jsonb)
TO rulka_api;
