-- The role requests run as: it may execute the api procedures and nothing
-- else. Roles belong to the whole cluster, so another database may have
-- made it already.
DO $$
BEGIN
  CREATE ROLE rulka_api LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
  NULL;
END $$;

REVOKE ALL ON SCHEMA library FROM PUBLIC;
REVOKE ALL ON ALL TABLES IN SCHEMA library FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA library FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA api FROM PUBLIC;
REVOKE ALL ON SCHEMA api FROM PUBLIC;
GRANT USAGE ON SCHEMA api TO rulka_api;
GRANT EXECUTE ON FUNCTION
  api.list(bytea, jsonb), api.reserve(bytea, jsonb), api.check_upload(bytea, text, text, bigint),
  api.upload(bytea, text, text, bytea), api.finalize(bytea, jsonb), api.withdraw(bytea, jsonb),
  api.remove(bytea, jsonb), api.storage_delete(bytea, text, jsonb), api.storage_get(text, text),
  api.ensure_user(text, text), api.create_code(uuid, bytea, text, text),
  api.create_state(bytea, text, text, text), api.take_state(bytea),
  api.exchange_code(bytea, text, bytea, bytea), api.refresh(bytea, bytea, bytea)
TO rulka_api;
