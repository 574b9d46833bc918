/*
 * Keeps the database schema as SQL scripts, one string per version, and renders them for SQLite or
 * PostgreSQL. Version 1 creates the account, token, session, device, sync, command, event, quota
 * and rate-limit tables. Rows owned by a user or a device cascade when it is deleted. The
 * composite keys (user_id, month) on quota_usage and (bucket, window_start) on rate_limits are the
 * conflict targets of the upserts in the quota and rate-limit code. The sync primary key (user_id,
 * namespace, item_key) gives each item exactly one row.
 */
#include "schema.h"

namespace {

// {ID} is the one spot where the two engines differ: an auto-numbered 64-bit key.
const char *const kVersions[] = {
    // 1: accounts, devices, sync, console, quota, rate limits
    R"SQL(
CREATE TABLE users (
    id {ID},
    email TEXT NOT NULL UNIQUE,
    username TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    confirmed INTEGER NOT NULL DEFAULT 0,
    purchased_bytes BIGINT NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL);
CREATE TABLE registration_codes (
    email TEXT PRIMARY KEY,
    code_hash TEXT NOT NULL,
    expires_at BIGINT NOT NULL,
    tries INTEGER NOT NULL DEFAULT 0);
CREATE TABLE refresh_tokens (
    id {ID},
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    token_hash TEXT NOT NULL UNIQUE,
    family TEXT NOT NULL,
    cid TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    used_at BIGINT,
    revoked INTEGER NOT NULL DEFAULT 0);
CREATE INDEX refresh_tokens_family ON refresh_tokens(family);
CREATE TABLE access_tokens (
    token_hash TEXT PRIMARY KEY,
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    family TEXT NOT NULL,
    expires_at BIGINT NOT NULL);
CREATE INDEX access_tokens_family ON access_tokens(family);
CREATE TABLE web_sessions (
    token_hash TEXT PRIMARY KEY,
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL);
CREATE TABLE devices (
    id {ID},
    cid TEXT NOT NULL UNIQUE,
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    device_name TEXT NOT NULL DEFAULT '',
    client_version TEXT NOT NULL DEFAULT '',
    hostname TEXT NOT NULL DEFAULT '',
    session_id TEXT NOT NULL DEFAULT '',
    bound_at BIGINT NOT NULL,
    last_seen BIGINT NOT NULL DEFAULT 0,
    viewed_at BIGINT NOT NULL DEFAULT 0,
    ports TEXT NOT NULL DEFAULT '[]',
    ports_at BIGINT NOT NULL DEFAULT 0,
    kept_bytes BIGINT NOT NULL DEFAULT 0);
CREATE INDEX devices_user ON devices(user_id);
CREATE TABLE sync_items (
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    namespace TEXT NOT NULL,
    item_key TEXT NOT NULL,
    revision BIGINT NOT NULL,
    payload TEXT NOT NULL,
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (user_id, namespace, item_key));
CREATE TABLE commands (
    id {ID},
    command_id TEXT NOT NULL UNIQUE,
    device_id BIGINT NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
    command TEXT NOT NULL,
    session_id TEXT NOT NULL,
    port_key TEXT NOT NULL,
    payload TEXT NOT NULL,
    state TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    delivered_at BIGINT NOT NULL DEFAULT 0,
    deliveries INTEGER NOT NULL DEFAULT 0,
    error_code TEXT NOT NULL DEFAULT '',
    message TEXT NOT NULL DEFAULT '',
    finished_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX commands_device_state ON commands(device_id, state);
CREATE TABLE events (
    id {ID},
    device_id BIGINT NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
    port_key TEXT NOT NULL,
    event_type TEXT NOT NULL,
    payload_text TEXT NOT NULL,
    seq BIGINT NOT NULL,
    client_time BIGINT NOT NULL,
    received_at BIGINT NOT NULL,
    bytes BIGINT NOT NULL);
CREATE INDEX events_device ON events(device_id, id);
CREATE TABLE quota_usage (
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    month TEXT NOT NULL,
    up_used BIGINT NOT NULL DEFAULT 0,
    down_used BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, month));
CREATE TABLE rate_limits (
    bucket TEXT NOT NULL,
    window_start BIGINT NOT NULL,
    hits INTEGER NOT NULL,
    PRIMARY KEY (bucket, window_start))
)SQL",
};

} // namespace

// Returns one SQL text per version, in table order, so element i is version i + 1. The same
// scripts serve both engines, and only the {ID} marker changes.
QStringList schemaVersions(bool postgres)
{
    QStringList out;
    // Each script may contain several semicolon-separated statements and is passed on whole.
    for (const char *version : kVersions) {
        QString sql = QString::fromUtf8(version);
        // Every {ID} in the script is replaced. In SQLite, INTEGER PRIMARY KEY makes the column
        // the rowid, which numbers itself with 64-bit values. PostgreSQL gets the same behaviour
        // from BIGSERIAL.
        sql.replace(QStringLiteral("{ID}"), postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                                     : QStringLiteral("INTEGER PRIMARY KEY"));
        out << sql;
    }
    return out;
}
