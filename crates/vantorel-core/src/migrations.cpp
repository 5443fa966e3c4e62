// The numbered schema migrations of the vault database, embedded as SQL text
#include "migrations.hpp"

#include <array>

namespace vantorel_core::db {

namespace {

// Deletion is a mark in deleted_at, so the unique path index covers live rows only: a deleted note
// may share its path with a live one, but two live notes may not. The file-name look-up names
// idx_notes_path_alive in an INDEXED BY clause, and SQLite rejects that query if the index is
// renamed or dropped.
constexpr std::string_view k0001Init = R"sql(CREATE TABLE notes (
    id TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    frontmatter_id TEXT,
    title TEXT,
    content_hash TEXT NOT NULL,
    word_count INTEGER,
    created_at INTEGER,
    updated_at INTEGER,
    frontmatter_json TEXT,
    deleted_at INTEGER
);
CREATE UNIQUE INDEX idx_notes_path_alive ON notes(path) WHERE deleted_at IS NULL;
CREATE INDEX idx_notes_fmid ON notes(frontmatter_id) WHERE frontmatter_id IS NOT NULL;
CREATE INDEX idx_notes_path ON notes(path);
CREATE INDEX idx_notes_alive ON notes(deleted_at) WHERE deleted_at IS NULL;
CREATE TABLE app_meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at INTEGER NOT NULL
);
)sql";

// A link that resolves to no note can keep its row with a null target_id, and the partial index
// leaves such rows out. The primary key folds repeated links with the same text and type in one
// note into a single row.
constexpr std::string_view k0002LinksTags = R"sql(ALTER TABLE notes ADD COLUMN excerpt TEXT;
CREATE TABLE links (
    source_id TEXT NOT NULL,
    target_id TEXT,
    target_text TEXT NOT NULL,
    link_type TEXT NOT NULL,
    PRIMARY KEY (source_id, target_text, link_type)
);
CREATE INDEX idx_links_target ON links(target_id) WHERE target_id IS NOT NULL;
CREATE TABLE tags (
    note_id TEXT NOT NULL,
    tag TEXT NOT NULL,
    PRIMARY KEY (note_id, tag)
);
CREATE INDEX idx_tags_tag ON tags(tag);
)sql";

// The partial unique index allows at most one active embedding per chunk, while pending and
// retired rows may pile up beside it. A replacement therefore has to retire the old active row
// before its own becomes active. NO ACTION means that, with foreign keys enforced, a note or chunk
// row cannot be removed while others still refer to it.
constexpr std::string_view k0003Chunks = R"sql(CREATE TABLE chunks (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE NO ACTION,
    chunk_idx INTEGER NOT NULL,
    chunk_type TEXT NOT NULL,
    content_hash TEXT NOT NULL,
    content_preview TEXT,
    heading_path TEXT,
    start_line INTEGER NOT NULL,
    end_line INTEGER NOT NULL,
    start_byte INTEGER NOT NULL,
    end_byte INTEGER NOT NULL,
    token_count INTEGER,
    parent_chunk_id TEXT,
    code_language TEXT,
    deleted_at INTEGER
);
CREATE INDEX idx_chunks_note_alive ON chunks(note_id) WHERE deleted_at IS NULL;
CREATE INDEX idx_chunks_hash ON chunks(content_hash);
CREATE INDEX idx_chunks_note_hash_alive ON chunks(note_id, content_hash) WHERE deleted_at IS NULL;
CREATE TABLE embeddings_meta (
    vector_id INTEGER PRIMARY KEY AUTOINCREMENT,
    chunk_id TEXT NOT NULL REFERENCES chunks(id) ON DELETE NO ACTION,
    generation INTEGER NOT NULL DEFAULT 1,
    model_version TEXT NOT NULL,
    vec_offset INTEGER NOT NULL,
    encoded_at INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'active', 'retired'))
);
CREATE INDEX idx_emb_status ON embeddings_meta(status);
CREATE UNIQUE INDEX idx_emb_one_active ON embeddings_meta(chunk_id) WHERE status = 'active';
CREATE INDEX idx_emb_pending ON embeddings_meta(status) WHERE status = 'pending';
CREATE TABLE embeddings_tombstones (
    vec_offset INTEGER PRIMARY KEY,
    size INTEGER NOT NULL,
    deleted_at INTEGER NOT NULL
);
)sql";

// Nullable and without a default, so the notes already stored simply get null.
constexpr std::string_view k0004NoteCover = R"sql(ALTER TABLE notes ADD COLUMN cover_url TEXT;
)sql";

// Keyed by the hash of the content and not by chunk, so chunks with equal hashes share one row.
// The columns dim and vec are nullable, which lets a pending row exist before it has a vector.
constexpr std::string_view k0005ChunkEmbeddings = R"sql(CREATE TABLE chunk_embeddings (
    content_hash TEXT PRIMARY KEY,
    text TEXT NOT NULL,
    model_version TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'active')),
    dim INTEGER,
    vec BLOB,
    updated_at INTEGER NOT NULL
);
CREATE INDEX idx_chunk_emb_pending ON chunk_embeddings(status) WHERE status = 'pending';
)sql";

// SQLite accepts a NOT NULL column on an existing table only with a non-null default; here every
// stored note starts at 0. The partial index holds just the live starred notes.
constexpr std::string_view k0006NoteStarred = R"sql(ALTER TABLE notes ADD COLUMN starred INTEGER NOT NULL DEFAULT 0;
CREATE INDEX idx_notes_starred ON notes(starred) WHERE starred = 1 AND deleted_at IS NULL;
)sql";

// An FTS5 row is addressed by an integer rowid, whereas a note id is text, so the map table gives
// each note id a number of its own. AUTOINCREMENT keeps the number of a removed entry from being
// handed to another note.
constexpr std::string_view k0007NotesFts = R"sql(CREATE TABLE IF NOT EXISTS notes_fts_map (
    rowid INTEGER PRIMARY KEY AUTOINCREMENT,
    note_id TEXT NOT NULL UNIQUE
);
CREATE VIRTUAL TABLE IF NOT EXISTS notes_fts USING fts5(
    title,
    body,
    tags,
    tokenize = 'unicode61 remove_diacritics 2'
);
)sql";

// The index contains only flagged rows, so a query has to state locked = 1 to use it. Folders have
// no table of their own, which is why their locks are stored by path.
constexpr std::string_view k0008Locks = R"sql(ALTER TABLE notes ADD COLUMN locked INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS idx_notes_locked ON notes(locked) WHERE locked = 1;
CREATE TABLE IF NOT EXISTS folder_locks (
    path TEXT PRIMARY KEY,
    locked_at INTEGER NOT NULL
);
)sql";

// Aliases of one note that share a lower-case form collapse into one row, while different notes
// may hold the same alias; the look-up then takes the smallest note_id. The cascade works only on
// connections that have foreign keys switched on, which SQLite by default does not.
constexpr std::string_view k0009NoteAliases = R"sql(CREATE TABLE IF NOT EXISTS note_aliases (
    note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
    alias TEXT NOT NULL,
    alias_lc TEXT NOT NULL,
    PRIMARY KEY (note_id, alias_lc)
);
CREATE INDEX IF NOT EXISTS idx_note_aliases_lc ON note_aliases(alias_lc);
)sql";

// A block id is unique within its note but may recur in others, so the index on block_id alone is
// not unique.
constexpr std::string_view k0010NoteBlocks = R"sql(CREATE TABLE IF NOT EXISTS note_blocks (
    note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
    block_id TEXT NOT NULL,
    byte_offset INTEGER NOT NULL,
    PRIMARY KEY (note_id, block_id)
);
CREATE INDEX IF NOT EXISTS idx_note_blocks_block_id ON note_blocks(block_id);
)sql";

// Rows embedded before the title existed were embedded with the title 'none'.
constexpr std::string_view k0011ChunkEmbeddingsTitle =
    R"sql(ALTER TABLE chunk_embeddings ADD COLUMN title TEXT NOT NULL DEFAULT 'none';
)sql";

// SQLite cannot change a CHECK constraint in place: rebuild the table.
constexpr std::string_view k0012ChunkEmbeddingsFailedStatus = R"sql(CREATE TABLE chunk_embeddings_new (
    content_hash TEXT PRIMARY KEY,
    text TEXT NOT NULL,
    model_version TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'active', 'failed')),
    dim INTEGER,
    vec BLOB,
    updated_at INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT 'none'
);
INSERT INTO chunk_embeddings_new (content_hash, text, model_version, status, dim, vec, updated_at, title)
    SELECT content_hash, text, model_version, status, dim, vec, updated_at, title FROM chunk_embeddings;
DROP TABLE chunk_embeddings;
ALTER TABLE chunk_embeddings_new RENAME TO chunk_embeddings;
CREATE INDEX idx_chunk_emb_pending ON chunk_embeddings(status) WHERE status = 'pending';
)sql";

// Unlike the alias and block tables, note_id has no foreign key here, so saved contents outlast
// the removal of the note's row. The index gives one note's entries newest first.
constexpr std::string_view k0013NoteHistory = R"sql(CREATE TABLE IF NOT EXISTS note_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    note_id TEXT NOT NULL,
    saved_at INTEGER NOT NULL,
    content TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_note_history_note ON note_history(note_id, saved_at DESC);
)sql";

// Serves the frequently polled count and latest update of the active rows from the index.
constexpr std::string_view k0014ChunkEmbeddingsActiveIndex =
    R"sql(CREATE INDEX IF NOT EXISTS idx_chunk_emb_active ON chunk_embeddings(updated_at) WHERE status = 'active';
)sql";

// The order matters, since later steps build on earlier ones: 8 alters the notes table made by 1,
// and 12 copies the title column added by 11. A new migration goes at the end with the next
// number, and the array size must grow with it, as one entry too many does not compile.
constexpr std::array<Migration, 14> kMigrations{{
    {1, "init", k0001Init},
    {2, "links tags", k0002LinksTags},
    {3, "chunks", k0003Chunks},
    {4, "note cover", k0004NoteCover},
    {5, "chunk embeddings", k0005ChunkEmbeddings},
    {6, "note starred", k0006NoteStarred},
    {7, "notes fts", k0007NotesFts},
    {8, "locks", k0008Locks},
    {9, "note aliases", k0009NoteAliases},
    {10, "note blocks", k0010NoteBlocks},
    {11, "chunk embeddings title", k0011ChunkEmbeddingsTitle},
    {12, "chunk embeddings failed status", k0012ChunkEmbeddingsFailedStatus},
    {13, "note history", k0013NoteHistory},
    {14, "chunk embeddings active index", k0014ChunkEmbeddingsActiveIndex},
}};

}  // namespace

// The span points into a constant with static storage, so it stays valid for the whole run and the
// caller owns nothing.
std::span<const Migration> migrations() { return kMigrations; }

}  // namespace vantorel_core::db
