-- The procedures requests may run. Each resolves its caller from the hash
-- of the bearer token it is given, so who may do what is decided here.
-- Failures raise SQLSTATE 'RLnnn', which the server answers as HTTP nnn.
CREATE INDEX objects_owner ON library.objects (owner_id);

CREATE FUNCTION library.fail(p_status text, p_message text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION '%', p_message USING ERRCODE = 'RL' || p_status;
END $$;

-- The signed-in user of an access token hash; NULL for no token. A token
-- that is unknown, revoked or expired is refused.
CREATE FUNCTION library.caller(p_access bytea, p_required boolean) RETURNS uuid
LANGUAGE plpgsql STABLE SET search_path = library, pg_temp AS $$
DECLARE
  v_user uuid;
BEGIN
  IF p_access IS NULL THEN
    IF p_required THEN
      PERFORM fail('401', 'sign-in needed');
    END IF;
    RETURN NULL;
  END IF;
  SELECT t.user_id INTO v_user FROM tokens t
   WHERE t.access_hash = p_access AND NOT t.revoked AND t.access_expires_at > now();
  IF v_user IS NULL THEN
    PERFORM fail('401', 'token refused');
  END IF;
  RETURN v_user;
END $$;

CREATE FUNCTION library.utc_text(p timestamptz) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT to_char(p AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
$$;

CREATE FUNCTION library.record_json(p library.publications) RETURNS jsonb
LANGUAGE sql STABLE SET search_path = library, pg_temp AS $$
  SELECT jsonb_build_object(
    'status', p.status, 'id', p.id, 'owner_id', p.owner_id, 'document_id', p.document_id,
    'title', p.title, 'author', p.author, 'summary', p.summary, 'tags', to_jsonb(p.tags),
    'created_at', utc_text(p.created_at), 'modified_at', utc_text(p.modified_at),
    'license', p.license, 'package_path', p.package_path, 'thumbnail_path', p.thumbnail_path,
    'byte_size', p.byte_size, 'sha256', p.sha256)
$$;

CREATE FUNCTION library.text_field(p_object jsonb, p_key text, p_max integer) RETURNS text
LANGUAGE plpgsql SET search_path = library, pg_temp AS $$
BEGIN
  IF jsonb_typeof(p_object -> p_key) IS DISTINCT FROM 'string' OR length(p_object ->> p_key) > p_max THEN
    PERFORM fail('400', 'bad field ' || p_key);
  END IF;
  RETURN p_object ->> p_key;
END $$;

CREATE FUNCTION library.uuid_field(p_object jsonb, p_key text) RETURNS uuid
LANGUAGE plpgsql SET search_path = library, pg_temp AS $$
BEGIN
  IF jsonb_typeof(p_object -> p_key) IS DISTINCT FROM 'string'
     OR (p_object ->> p_key) !~* '^[0-9a-f]{8}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{12}$' THEN
    PERFORM fail('400', 'bad field ' || p_key);
  END IF;
  RETURN (p_object ->> p_key)::uuid;
END $$;

-- The publication of `p_id` for a change by `p_user`, locked.
CREATE FUNCTION library.owned_publication(p_user uuid, p_id uuid) RETURNS library.publications
LANGUAGE plpgsql SET search_path = library, pg_temp AS $$
DECLARE
  v publications;
BEGIN
  SELECT * INTO v FROM publications WHERE id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    PERFORM fail('404', 'no such publication');
  END IF;
  IF v.owner_id <> p_user THEN
    PERFORM fail('403', 'not the owner');
  END IF;
  RETURN v;
END $$;

CREATE FUNCTION library.bucket_object(p_bucket text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE p_bucket WHEN 'rulka-public' THEN 'project.astevarulka'
                       WHEN 'rulka-thumbnails' THEN 'thumbnail.png' END
$$;

CREATE FUNCTION library.bucket_limit(p_bucket text) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE p_bucket WHEN 'rulka-public' THEN 20971520 WHEN 'rulka-thumbnails' THEN 262144 END
$$;

-- Checks an upload of `p_length` bytes to `p_bucket`/`p_name` by the
-- caller: only into the caller's own folder of a publication the caller
-- reserved, within the file limit and the caller's storage quota.
CREATE FUNCTION library.check_upload(p_user uuid, p_bucket text, p_name text, p_length bigint) RETURNS uuid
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
  SELECT coalesce(sum(octet_length(data)), 0) INTO v_stored FROM objects
   WHERE owner_id = p_user AND NOT (bucket = p_bucket AND name = p_name);
  SELECT max_stored_bytes INTO v_quota FROM settings;
  IF v_stored + p_length > v_quota THEN
    PERFORM fail('507', 'storage quota');
  END IF;
  RETURN v_publication.id;
END $$;

CREATE FUNCTION api.list(p_access bytea, p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_user uuid := caller(p_access, false);
  v_search text := lower(btrim(text_field(p_body, 'search_text', 200)));
  v_page numeric;
  v_pattern text;
  v_out jsonb;
BEGIN
  IF jsonb_typeof(p_body -> 'page_number') IS DISTINCT FROM 'number' THEN
    PERFORM fail('400', 'bad page');
  END IF;
  v_page := (p_body ->> 'page_number')::numeric;
  IF v_page < 0 OR v_page > 10000 OR v_page <> trunc(v_page) THEN
    PERFORM fail('400', 'bad page');
  END IF;
  -- LIKE's escape character is the backslash: the user's text matches literally.
  v_pattern := '%' || replace(replace(replace(v_search, '\', '\\'), '%', '\%'), '_', '\_') || '%';
  IF v_user IS NULL THEN
    SELECT coalesce(jsonb_agg(record_json(p) ORDER BY p.modified_at DESC, p.id), '[]'::jsonb) INTO v_out
      FROM (SELECT * FROM publications q
             WHERE q.status = 'published' AND (v_search = '' OR q.search_document LIKE v_pattern)
             ORDER BY q.modified_at DESC, q.id
             LIMIT 24 OFFSET v_page::bigint * 24) p;
  ELSE
    -- The caller also sees their own unfinished or withdrawn uploads, to delete them.
    SELECT coalesce(jsonb_agg(record_json(p) ORDER BY p.modified_at DESC, p.id), '[]'::jsonb) INTO v_out
      FROM (SELECT * FROM publications q
             WHERE (q.status = 'published' OR q.owner_id = v_user)
               AND (v_search = '' OR q.search_document LIKE v_pattern)
             ORDER BY q.modified_at DESC, q.id
             LIMIT 24 OFFSET v_page::bigint * 24) p;
  END IF;
  RETURN v_out;
END $$;

CREATE FUNCTION api.reserve(p_access bytea, p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_user uuid := caller(p_access, true);
  v_pub jsonb := p_body -> 'publication';
  v_title text; v_author text; v_summary text; v_license text;
  v_tags text[];
  v_document uuid;
  v_count integer;
  v_id uuid := gen_random_uuid();
BEGIN
  IF jsonb_typeof(v_pub) IS DISTINCT FROM 'object' OR jsonb_typeof(v_pub -> 'tags') IS DISTINCT FROM 'array'
     OR jsonb_array_length(v_pub -> 'tags') > 64 THEN
    PERFORM fail('400', 'bad publication');
  END IF;
  IF EXISTS (SELECT 1 FROM jsonb_array_elements(v_pub -> 'tags') e
              WHERE jsonb_typeof(e) <> 'string' OR length(e #>> '{}') > 200) THEN
    PERFORM fail('400', 'bad tags');
  END IF;
  v_title := text_field(v_pub, 'title', 200);
  v_author := text_field(v_pub, 'author', 200);
  v_summary := text_field(v_pub, 'summary', 4000);
  v_license := text_field(v_pub, 'license', 1000);
  v_document := uuid_field(v_pub, 'document_id');
  SELECT coalesce(array_agg(e ORDER BY n), '{}') INTO v_tags
    FROM jsonb_array_elements_text(v_pub -> 'tags') WITH ORDINALITY AS t(e, n);
  -- Serialise reservations of one user so the quota cannot be raced past.
  PERFORM pg_advisory_xact_lock(hashtext(v_user::text));
  SELECT count(*) INTO v_count FROM publications WHERE owner_id = v_user;
  IF v_count >= (SELECT max_publications FROM settings) THEN
    PERFORM fail('409', 'publication quota');
  END IF;
  INSERT INTO publications (id, owner_id, document_id, status, title, author, summary, tags, license, search_document)
  VALUES (v_id, v_user, v_document, 'reserved', v_title, v_author, v_summary, v_tags, v_license,
          lower(v_title || ' ' || v_author || ' ' || v_summary || ' ' || array_to_string(v_tags, ' ')));
  RETURN to_jsonb(v_id::text);
END $$;

CREATE FUNCTION api.check_upload(p_access bytea, p_bucket text, p_name text, p_length bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
BEGIN
  PERFORM check_upload(caller(p_access, true), p_bucket, p_name, p_length);
END $$;

CREATE FUNCTION api.upload(p_access bytea, p_bucket text, p_name text, p_data bytea) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_user uuid := caller(p_access, true);
  v_publication uuid;
BEGIN
  PERFORM pg_advisory_xact_lock(hashtext(v_user::text));
  v_publication := check_upload(v_user, p_bucket, p_name, octet_length(p_data));
  INSERT INTO objects (bucket, name, publication_id, owner_id, content_type, data)
  VALUES (p_bucket, p_name, v_publication, v_user,
          CASE p_bucket WHEN 'rulka-thumbnails' THEN 'image/png' ELSE 'application/octet-stream' END, p_data)
  ON CONFLICT (bucket, name) DO UPDATE SET data = excluded.data, created_at = now();
  RETURN jsonb_build_object('Key', p_bucket || '/' || p_name);
END $$;

CREATE FUNCTION api.finalize(p_access bytea, p_body jsonb) RETURNS jsonb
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
  SELECT octet_length(data), encode(sha256(data), 'hex') INTO v_size, v_hash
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

CREATE FUNCTION api.withdraw(p_access bytea, p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_pub publications := owned_publication(caller(p_access, true), uuid_field(p_body, 'publication_id'));
BEGIN
  UPDATE publications SET status = 'withdrawn', modified_at = now() WHERE id = v_pub.id;
  RETURN NULL;
END $$;

CREATE FUNCTION api.remove(p_access bytea, p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_pub publications := owned_publication(caller(p_access, true), uuid_field(p_body, 'publication_id'));
BEGIN
  IF v_pub.status = 'published' THEN
    PERFORM fail('409', 'withdraw first');
  END IF;
  -- Its objects go with it, in the same transaction.
  DELETE FROM publications WHERE id = v_pub.id;
  RETURN NULL;
END $$;

CREATE FUNCTION api.storage_delete(p_access bytea, p_bucket text, p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_user uuid := caller(p_access, true);
  v_name text;
  v_owner uuid;
  v_status text;
  v_deleted jsonb := '[]'::jsonb;
BEGIN
  IF bucket_object(p_bucket) IS NULL THEN
    PERFORM fail('404', 'no such bucket');
  END IF;
  IF jsonb_typeof(p_body -> 'prefixes') IS DISTINCT FROM 'array' OR jsonb_array_length(p_body -> 'prefixes') > 100
     OR EXISTS (SELECT 1 FROM jsonb_array_elements(p_body -> 'prefixes') e WHERE jsonb_typeof(e) <> 'string') THEN
    PERFORM fail('400', 'bad prefixes');
  END IF;
  FOR v_name IN SELECT jsonb_array_elements_text(p_body -> 'prefixes') LOOP
    SELECT o.owner_id, p.status INTO v_owner, v_status
      FROM objects o JOIN publications p ON p.id = o.publication_id
     WHERE o.bucket = p_bucket AND o.name = v_name FOR UPDATE OF o;
    CONTINUE WHEN NOT FOUND;
    IF v_owner <> v_user THEN
      PERFORM fail('403', 'not the owner');
    END IF;
    IF v_status = 'published' THEN
      PERFORM fail('409', 'withdraw first');
    END IF;
    DELETE FROM objects WHERE bucket = p_bucket AND name = v_name;
    v_deleted := v_deleted || jsonb_build_object('name', v_name);
  END LOOP;
  RETURN v_deleted;
END $$;

-- Public read of a published publication's object.
CREATE FUNCTION api.storage_get(p_bucket text, p_name text) RETURNS bytea
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = library, pg_temp AS $$
  SELECT o.data FROM objects o JOIN publications p ON p.id = o.publication_id
   WHERE o.bucket = p_bucket AND o.name = p_name AND p.status = 'published'
$$;

CREATE FUNCTION api.ensure_user(p_provider text, p_subject text) RETURNS uuid
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v_id uuid;
BEGIN
  INSERT INTO users (id, provider, subject) VALUES (gen_random_uuid(), p_provider, p_subject)
  ON CONFLICT (provider, subject) DO NOTHING;
  SELECT id INTO v_id FROM users WHERE provider = p_provider AND subject = p_subject;
  RETURN v_id;
END $$;

CREATE FUNCTION api.create_code(p_user uuid, p_code_hash bytea, p_challenge text, p_redirect text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
BEGIN
  DELETE FROM auth_codes WHERE expires_at < now();
  INSERT INTO auth_codes (code_hash, user_id, challenge, redirect_to, expires_at)
  VALUES (p_code_hash, p_user, p_challenge, p_redirect, now() + interval '5 minutes');
END $$;

CREATE FUNCTION api.create_state(p_state_hash bytea, p_provider text, p_challenge text, p_redirect text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
BEGIN
  DELETE FROM oauth_states WHERE expires_at < now();
  INSERT INTO oauth_states (state_hash, provider, challenge, redirect_to, expires_at)
  VALUES (p_state_hash, p_provider, p_challenge, p_redirect, now() + interval '10 minutes');
END $$;

-- Single use: the state is gone after this, whatever follows.
CREATE FUNCTION api.take_state(p_state_hash bytea) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v oauth_states;
BEGIN
  DELETE FROM oauth_states WHERE state_hash = p_state_hash RETURNING * INTO v;
  IF NOT FOUND OR v.expires_at < now() THEN
    RETURN NULL;
  END IF;
  RETURN jsonb_build_object('provider', v.provider, 'challenge', v.challenge, 'redirect_to', v.redirect_to);
END $$;

CREATE FUNCTION library.issue_tokens(p_user uuid, p_family uuid, p_access bytea, p_refresh bytea) RETURNS jsonb
LANGUAGE plpgsql SET search_path = library, pg_temp AS $$
DECLARE
  s settings;
BEGIN
  SELECT * INTO s FROM settings;
  INSERT INTO tokens (family, user_id, access_hash, refresh_hash, access_expires_at, refresh_expires_at)
  VALUES (p_family, p_user, p_access, p_refresh, now() + make_interval(secs => s.access_seconds),
          now() + make_interval(secs => s.refresh_seconds));
  RETURN jsonb_build_object('user_id', p_user, 'expires_in', s.access_seconds);
END $$;

-- Trades a code for tokens. The code is consumed by any attempt, right or
-- wrong; NULL (nothing raised, so the consumption commits) means refused.
CREATE FUNCTION api.exchange_code(p_code_hash bytea, p_challenge text, p_access bytea, p_refresh bytea)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v auth_codes;
BEGIN
  DELETE FROM auth_codes WHERE code_hash = p_code_hash RETURNING * INTO v;
  IF NOT FOUND OR v.expires_at < now() OR v.challenge <> p_challenge THEN
    RETURN NULL;
  END IF;
  RETURN issue_tokens(v.user_id, gen_random_uuid(), p_access, p_refresh);
END $$;

-- Rotates a refresh token. A rotated one presented again revokes its
-- family (someone else holds a copy); NULL means refused.
CREATE FUNCTION api.refresh(p_refresh_hash bytea, p_access bytea, p_refresh bytea) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v tokens;
BEGIN
  SELECT * INTO v FROM tokens WHERE refresh_hash = p_refresh_hash FOR UPDATE;
  IF NOT FOUND OR v.revoked OR v.refresh_expires_at < now() THEN
    RETURN NULL;
  END IF;
  IF v.rotated THEN
    UPDATE tokens SET revoked = true WHERE family = v.family;
    RETURN NULL;
  END IF;
  UPDATE tokens SET rotated = true WHERE id = v.id;
  RETURN issue_tokens(v.user_id, v.family, p_access, p_refresh);
END $$;

-- Run by the owner at start with the server's settings.
CREATE FUNCTION library.configure(p_access_seconds integer, p_refresh_seconds integer, p_max_publications integer,
                                  p_max_stored_bytes bigint) RETURNS void
LANGUAGE sql SET search_path = library, pg_temp AS $$
  UPDATE settings SET access_seconds = p_access_seconds, refresh_seconds = p_refresh_seconds,
                      max_publications = p_max_publications, max_stored_bytes = p_max_stored_bytes
$$;
