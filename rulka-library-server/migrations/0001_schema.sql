-- Tables of the library back end. Everything lives in schema "library",
-- which the request role cannot see; requests go through the functions of
-- schema "api" (0002), which run as the owner with a fixed search_path.
CREATE EXTENSION IF NOT EXISTS pg_trgm WITH SCHEMA public;

CREATE SCHEMA library;
CREATE SCHEMA api;

CREATE TABLE library.users (
  id uuid PRIMARY KEY,
  provider text NOT NULL,
  subject text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  UNIQUE (provider, subject)
);

-- Sign-in codes: single use, short-lived, bound to the PKCE challenge and
-- the redirect address they were issued for. Only their SHA-256 is kept.
CREATE TABLE library.auth_codes (
  code_hash bytea PRIMARY KEY,
  user_id uuid NOT NULL REFERENCES library.users ON DELETE CASCADE,
  challenge text NOT NULL,
  redirect_to text NOT NULL,
  expires_at timestamptz NOT NULL
);

-- The state of an OAuth round trip to a provider, single use.
CREATE TABLE library.oauth_states (
  state_hash bytea PRIMARY KEY,
  provider text NOT NULL,
  challenge text NOT NULL,
  redirect_to text NOT NULL,
  expires_at timestamptz NOT NULL
);

-- One row per issued token pair. Refreshing rotates: the row is marked and
-- a new row of the same family issued; presenting a rotated refresh token
-- again revokes the whole family.
CREATE TABLE library.tokens (
  id bigserial PRIMARY KEY,
  family uuid NOT NULL,
  user_id uuid NOT NULL REFERENCES library.users ON DELETE CASCADE,
  access_hash bytea NOT NULL UNIQUE,
  refresh_hash bytea NOT NULL UNIQUE,
  access_expires_at timestamptz NOT NULL,
  refresh_expires_at timestamptz NOT NULL,
  rotated boolean NOT NULL DEFAULT false,
  revoked boolean NOT NULL DEFAULT false
);
CREATE INDEX tokens_family ON library.tokens (family);

-- Every column is NOT NULL: one null would make a client refuse a whole list.
CREATE TABLE library.publications (
  id uuid PRIMARY KEY,
  owner_id uuid NOT NULL REFERENCES library.users ON DELETE CASCADE,
  document_id uuid NOT NULL,
  status text NOT NULL CHECK (status IN ('reserved', 'published', 'withdrawn')),
  title text NOT NULL,
  author text NOT NULL,
  summary text NOT NULL,
  tags text[] NOT NULL,
  license text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  modified_at timestamptz NOT NULL DEFAULT now(),
  package_path text NOT NULL DEFAULT '',
  thumbnail_path text NOT NULL DEFAULT '',
  byte_size bigint NOT NULL DEFAULT 0,
  sha256 text NOT NULL DEFAULT '',
  -- Lower-case title, author, summary and tags, for the trigram search.
  search_document text NOT NULL
);
CREATE INDEX publications_owner ON library.publications (owner_id, document_id);
CREATE INDEX publications_listing ON library.publications (modified_at DESC, id) WHERE status = 'published';
CREATE INDEX publications_search ON library.publications USING gin (search_document public.gin_trgm_ops);

-- Stored files. Names are only keys, never paths on a disk.
CREATE TABLE library.objects (
  bucket text NOT NULL,
  name text NOT NULL,
  publication_id uuid NOT NULL REFERENCES library.publications ON DELETE CASCADE,
  owner_id uuid NOT NULL,
  content_type text NOT NULL,
  data bytea NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (bucket, name)
);
CREATE INDEX objects_publication ON library.objects (publication_id);

-- Limits set by the server's settings at start (api.configure).
CREATE TABLE library.settings (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  access_seconds integer NOT NULL DEFAULT 3600,
  refresh_seconds integer NOT NULL DEFAULT 2592000,
  max_publications integer NOT NULL DEFAULT 200,
  max_stored_bytes bigint NOT NULL DEFAULT 524288000
);
INSERT INTO library.settings DEFAULT VALUES;
