#!/bin/bash
# Fills the sandbox server (PGQ_TEST_*) with a small demo table of LOB values:
# a few generated images, texts and binary blobs, and an empty table that
# docs/examples/import-documents.ilt fills.
set -euo pipefail
export PGPASSWORD=$PGQ_TEST_PASSWORD
psql -q -h "$PGQ_TEST_HOST" -p "$PGQ_TEST_PORT" -U "$PGQ_TEST_USER" -d "$PGQ_TEST_DB" -v ON_ERROR_STOP=1 <<'SQL'
CREATE SCHEMA IF NOT EXISTS demo;
CREATE TABLE demo.documents (
  id integer PRIMARY KEY,
  name text NOT NULL,
  ext text,
  content bytea,
  body text
);
-- A 1x1 PNG and a tiny GIF, a JSON, an XML and an HTML text, binary blobs, a NULL.
INSERT INTO demo.documents VALUES
 (1, 'pixel', 'png', decode('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360f8cfc0f01f0005000201e2a3a2ef0000000049454e44ae426082', 'hex'), NULL),
 (2, 'dot', 'gif', decode('47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b', 'hex'), NULL),
 (3, 'settings', 'json', convert_to('{"name": "demo", "values": [1, 2, 3]}', 'UTF8'), '{"name": "demo", "values": [1, 2, 3]}'),
 (4, 'order', 'xml', convert_to('<order id="4"><item>Grüße</item></order>', 'UTF8'), '<order id="4"><item>Grüße</item></order>'),
 (5, 'page', 'html', convert_to('<html><body><h1>Hello</h1><p>A page.</p></body></html>', 'UTF8'), '<html><body><h1>Hello</h1><p>A page.</p></body></html>'),
 (6, 'blob-1k', 'bin', (SELECT string_agg(chr(65 + (i % 26)), '')::bytea FROM generate_series(1, 1024) i), NULL),
 (7, 'nul-bytes', 'bin', decode('00010200ff00', 'hex'), NULL),
 (8, 'empty', 'bin', ''::bytea, ''),
 (9, 'nothing', NULL, NULL, NULL);
CREATE TABLE demo.imported (
  id serial PRIMARY KEY,
  name text NOT NULL,
  ext text,
  content bytea
);
-- A view, so that the tree shows both folders filled.
CREATE VIEW demo.texts AS SELECT id, name, body FROM demo.documents WHERE body IS NOT NULL;
SQL
