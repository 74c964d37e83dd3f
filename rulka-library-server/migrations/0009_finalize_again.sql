-- A finalize whose answer was lost on the way is sent again: the same
-- digest for a publication already published by it gives the same answer
-- (the publications it supersedes, those the client has not deleted yet)
-- instead of a refusal.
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
  IF v_pub.status = 'published' AND v_pub.sha256 = v_digest THEN
    NULL;  -- done already
  ELSIF v_pub.status <> 'reserved' THEN
    PERFORM fail('409', 'not reserved');
  ELSE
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
  END IF;
  SELECT coalesce(jsonb_agg(record_json(p) ORDER BY p.created_at, p.id), '[]'::jsonb) INTO v_out
    FROM publications p WHERE p.owner_id = v_user AND p.document_id = v_pub.document_id AND p.id <> v_pub.id;
  RETURN v_out;
END $$;
