-- Sign-in gets a role of its own. Only it may make users, codes and
-- sessions; the request role can no longer mint a session for anyone.
DO $$
BEGIN
  CREATE ROLE rulka_auth LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
  NULL;
END $$;

-- Trades a code for tokens. The code keeps its PKCE challenge; the
-- exchange brings the verifier, whose S256 hash is compared here. The code
-- is consumed by any attempt, right or wrong; NULL (nothing raised, so the
-- consumption commits) means refused.
DROP FUNCTION api.exchange_code(bytea, text, bytea, bytea);
CREATE FUNCTION api.exchange_code(p_code_hash bytea, p_verifier text, p_access bytea, p_refresh bytea)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = library, pg_temp AS $$
DECLARE
  v auth_codes;
BEGIN
  DELETE FROM auth_codes WHERE code_hash = p_code_hash RETURNING * INTO v;
  IF NOT FOUND OR v.expires_at < now() OR p_verifier IS NULL OR p_verifier !~ '^[A-Za-z0-9._~-]{43,128}$'
     OR v.challenge <> translate(rtrim(encode(sha256(convert_to(p_verifier, 'UTF8')), 'base64'), '='), '+/', '-_') THEN
    RETURN NULL;
  END IF;
  RETURN issue_tokens(v.user_id, gen_random_uuid(), p_access, p_refresh);
END $$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA api FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION
  api.ensure_user(text, text), api.create_code(uuid, bytea, text, text),
  api.create_state(bytea, text, text, text), api.take_state(bytea), api.refresh(bytea, bytea, bytea)
FROM rulka_api;
GRANT USAGE ON SCHEMA api TO rulka_auth;
GRANT EXECUTE ON FUNCTION
  api.ensure_user(text, text), api.create_code(uuid, bytea, text, text),
  api.create_state(bytea, text, text, text), api.take_state(bytea),
  api.exchange_code(bytea, text, bytea, bytea), api.refresh(bytea, bytea, bytea)
TO rulka_auth;
