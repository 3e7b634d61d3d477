#include "app/sqlite_table_reader.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "core/concat.hpp"
#include "core/utf8.hpp"

namespace ql {
namespace {

// The layout of the file format (sqlite.org/fileformat2.html) this reader relies on.
constexpr std::string_view kMagic{"SQLite format 3\0", 16};
constexpr std::size_t kFileHeaderBytes = 100;
constexpr std::uint8_t kInteriorIndex = 2, kInteriorTable = 5, kLeafIndex = 10, kLeafTable = 13;
constexpr std::uint32_t kSmallestPage = 512, kLargestPage = 65536;
// A b-tree deeper than this is a loop in a damaged file, not a table.
constexpr int kDeepestTree = 24;

enum class TextEncoding { utf8, utf16le, utf16be };

std::uint32_t big_endian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

struct Varint {
  std::uint64_t value = 0;
  std::size_t length = 0;
};

std::optional<Varint> read_varint(std::string_view bytes, std::size_t at) {
  Varint out;
  for (std::size_t i = 0; i < 9; ++i) {
    if (at + i >= bytes.size()) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(bytes[at + i]);
    out.length = i + 1;
    if (i == 8) {
      out.value = out.value << 8 | byte;
      return out;
    }
    out.value = out.value << 7 | (byte & 0x7f);
    if (!(byte & 0x80)) return out;
  }
  return out;
}

std::string text_as_utf8(std::string_view bytes, TextEncoding encoding) {
  if (encoding == TextEncoding::utf8) return std::string(bytes);
  std::string out;
  const bool little = encoding == TextEncoding::utf16le;
  auto unit = [&](std::size_t at) -> char32_t {
    const auto a = static_cast<std::uint8_t>(bytes[at]),
               b = static_cast<std::uint8_t>(bytes[at + 1]);
    return little ? (b << 8 | a) : (a << 8 | b);
  };
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    char32_t c = unit(at);
    if (c >= 0xd800 && c < 0xdc00 && at + 3 < bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xdc00 && low < 0xe000) {
        c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        at += 2;
      }
    }
    append_utf8(out, c >= 0xd800 && c < 0xe000 ? U'\uFFFD' : c);
  }
  return out;
}

// A column of a record: what its serial type says it is, and its bytes.
struct Column {
  std::uint64_t serial_type = 0;
  std::string_view bytes;
  bool is_text() const { return serial_type >= 13 && serial_type % 2 == 1; }
  bool is_blob() const { return serial_type >= 12 && serial_type % 2 == 0; }
  std::optional<std::int64_t> integer() const {
    if (serial_type == 8) return 0;
    if (serial_type == 9) return 1;
    if (serial_type < 1 || serial_type > 6) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : bytes) value = value << 8 | static_cast<std::uint8_t>(c);
    return static_cast<std::int64_t>(value);
  }
};

std::size_t serial_type_length(std::uint64_t type) {
  static constexpr std::size_t kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
  return type < 12 ? kFixed[type] : static_cast<std::size_t>((type - 12) / 2);
}

// The columns of a record, as far as its bytes go: a record cut short gives the columns that
// lie whole in what there is.
std::vector<Column> record_columns(std::string_view record) {
  std::vector<Column> columns;
  const auto header = read_varint(record, 0);
  if (!header || header->value > record.size()) return columns;
  std::size_t type_at = header->length;
  std::size_t body_at = header->value;
  while (type_at < header->value) {
    const auto type = read_varint(record, type_at);
    if (!type) break;
    type_at += type->length;
    const std::size_t length = serial_type_length(type->value);
    if (body_at + length > record.size()) break;
    columns.push_back({type->value, record.substr(body_at, length)});
    body_at += length;
  }
  return columns;
}

class PagedFile {
 public:
  PagedFile(std::string_view bytes, std::uint32_t page_size, std::uint32_t usable,
            TextEncoding encoding)
      : bytes_(bytes), page_size_(page_size), usable_(usable), encoding_(encoding) {}

  // Page `number` (from 1) whole; none when it lies past the end of the file.
  std::optional<std::string_view> page(std::uint64_t number) const {
    if (number == 0 || number > bytes_.size() / page_size_) return std::nullopt;
    return bytes_.substr((number - 1) * page_size_, usable_);
  }
  std::uint32_t usable() const { return usable_; }
  TextEncoding encoding() const { return encoding_; }

 private:
  std::string_view bytes_;
  std::uint32_t page_size_;
  std::uint32_t usable_;
  TextEncoding encoding_;
};

// How much of a cell's payload lies on its own page (the rest on overflow pages).
std::size_t local_payload(std::uint64_t payload, std::uint32_t usable, bool table_leaf) {
  const std::uint64_t most = table_leaf ? usable - 35 : (usable - 12) * 64 / 255 - 23;
  if (payload <= most) return static_cast<std::size_t>(payload);
  const std::uint64_t least = (usable - 12) * 32 / 255 - 23;
  const std::uint64_t local = least + (payload - least) % (usable - 4);
  return static_cast<std::size_t>(local <= most ? local : least);
}

// A cell's payload: whole, or only the part on its page when an overflow page is missing.
struct Payload {
  std::string bytes;
  bool whole = false;
};

class TreeWalk {
 public:
  explicit TreeWalk(const PagedFile& file) : file_(file) {}

  // Calls on_row(payload) for each row of the table b-tree rooted at `root`.
  template <typename OnRow>
  void table(std::uint64_t root, OnRow&& on_row) {
    walk(root, 0, true, on_row);
  }
  // Calls on_entry(payload) for each entry of the index b-tree rooted at `root`.
  template <typename OnEntry>
  void index(std::uint64_t root, OnEntry&& on_entry) {
    walk(root, 0, false, on_entry);
  }
  bool pages_missing() const { return pages_missing_; }

 private:
  template <typename OnCell>
  void walk(std::uint64_t number, int depth, bool table, OnCell& on_cell) {
    const auto page = file_.page(number);
    if (!page || depth > kDeepestTree || !seen_.insert(number).second) {
      pages_missing_ = true;
      return;
    }
    const std::size_t header = number == 1 ? kFileHeaderBytes : 0;
    const auto type = static_cast<std::uint8_t>((*page)[header]);
    const bool leaf = type == (table ? kLeafTable : kLeafIndex);
    const bool interior = type == (table ? kInteriorTable : kInteriorIndex);
    const std::size_t pointers = header + (interior ? 12 : 8);
    if ((!leaf && !interior) || pointers > page->size()) {
      pages_missing_ = true;
      return;
    }
    const std::uint32_t cells = big_endian(*page, header + 3, 2);
    if (pointers + 2 * std::size_t{cells} > page->size()) {
      pages_missing_ = true;
      return;
    }
    for (std::uint32_t i = 0; i < cells; ++i) {
      const std::size_t cell = big_endian(*page, pointers + 2 * i, 2);
      if (cell < pointers + 2 * std::size_t{cells} || cell + (interior ? 4 : 1) > page->size()) {
        pages_missing_ = true;
        continue;
      }
      if (interior) walk(big_endian(*page, cell, 4), depth + 1, table, on_cell);
      if (interior && table) continue;  // a table's interior cells hold keys of rowids only
      if (auto payload = cell_payload(*page, interior ? cell + 4 : cell, table)) on_cell(*payload);
    }
    if (interior) walk(big_endian(*page, header + 8, 4), depth + 1, table, on_cell);
  }

  std::optional<Payload> cell_payload(std::string_view page, std::size_t at, bool table) {
    const auto size = read_varint(page, at);
    if (!size) return broken();
    at += size->length;
    if (table) {
      const auto rowid = read_varint(page, at);
      if (!rowid) return broken();
      at += rowid->length;
    }
    const std::size_t local = local_payload(size->value, file_.usable(), table);
    if (at + local > page.size()) return broken();
    Payload out{std::string(page.substr(at, local)), local == size->value};
    if (out.whole) return out;
    if (at + local + 4 > page.size()) return broken();
    std::uint64_t next = big_endian(page, at + local, 4);
    std::set<std::uint64_t> chain;
    while (out.bytes.size() < size->value) {
      const auto overflow = file_.page(next);
      if (!overflow || !chain.insert(next).second) {
        pages_missing_ = true;
        return out;
      }
      const std::size_t take =
          std::min<std::uint64_t>(file_.usable() - 4, size->value - out.bytes.size());
      out.bytes.append(overflow->substr(4, take));
      next = big_endian(*overflow, 0, 4);
    }
    out.whole = true;
    return out;
  }

  std::optional<Payload> broken() {
    pages_missing_ = true;
    return std::nullopt;
  }

  const PagedFile& file_;
  std::set<std::uint64_t> seen_;
  bool pages_missing_ = false;
};

bool is_page_size(std::uint32_t size) {
  return size >= kSmallestPage && size <= kLargestPage && (size & (size - 1)) == 0;
}

// With its header unreadable, the page size shows in the first page itself: its cells are
// packed from the end of the page down, so the first page's cells end a little short of its
// end at most (a row rewritten in place may leave a gap there): the smallest page that holds
// them all.
std::optional<std::uint32_t> page_size_from_layout(std::string_view file) {
  for (std::uint32_t size = kSmallestPage; size <= kLargestPage; size *= 2) {
    if (file.size() < size) break;
    const std::string_view page = file.substr(0, size);
    if (static_cast<std::uint8_t>(page[kFileHeaderBytes]) != kLeafTable) continue;
    const std::uint32_t cells = big_endian(page, kFileHeaderBytes + 3, 2);
    std::size_t end = 0;
    bool fits = cells > 0;
    for (std::uint32_t i = 0; fits && i < cells; ++i) {
      const std::size_t cell = big_endian(page, kFileHeaderBytes + 8 + 2 * i, 2);
      const auto payload = read_varint(page, cell);
      const auto rowid = payload ? read_varint(page, cell + payload->length) : std::nullopt;
      fits = cell < size && rowid;
      if (!fits) break;
      const std::size_t local = local_payload(payload->value, size, true);
      end = std::max(
          end, cell + payload->length + rowid->length + local + (local < payload->value ? 4 : 0));
    }
    if (fits && end <= size) return size;
  }
  return std::nullopt;
}

std::optional<PagedFile> paged_file(std::string_view file) {
  if (file.size() >= kFileHeaderBytes && file.substr(0, kMagic.size()) == kMagic) {
    std::uint32_t size = big_endian(file, 16, 2);
    if (size == 1) size = kLargestPage;
    const std::uint32_t reserved = static_cast<std::uint8_t>(file[20]);
    const std::uint32_t encoding = big_endian(file, 56, 4);
    if (is_page_size(size) && reserved < size / 2) {
      return PagedFile(file, size, size - reserved,
                       encoding == 2   ? TextEncoding::utf16le
                       : encoding == 3 ? TextEncoding::utf16be
                                       : TextEncoding::utf8);
    }
  }
  // What the header said is gone: no reserved bytes and UTF-8, the defaults.
  const auto size = page_size_from_layout(file);
  if (!size) return std::nullopt;
  return PagedFile(file, *size, *size, TextEncoding::utf8);
}

struct TableRoots {
  std::uint64_t table = 0;
  std::string statement;
  std::vector<std::uint64_t> indexes;
};

// The schema's rows: type, name, table name, root page, statement.
TableRoots roots_of(const PagedFile& file, std::string_view table) {
  TableRoots roots;
  TreeWalk walk(file);
  walk.table(1, [&](const Payload& payload) {
    const auto columns = record_columns(payload.bytes);
    if (columns.size() < 4 || !columns[0].is_text() || !columns[2].is_text()) return;
    const std::string type = text_as_utf8(columns[0].bytes, file.encoding());
    const auto root = columns[3].integer();
    if (!root || *root <= 0 || text_as_utf8(columns[2].bytes, file.encoding()) != table) return;
    if (type == "table") {
      roots.table = static_cast<std::uint64_t>(*root);
      if (columns.size() > 4 && columns[4].is_text())
        roots.statement = text_as_utf8(columns[4].bytes, file.encoding());
    }
    if (type == "index") roots.indexes.push_back(static_cast<std::uint64_t>(*root));
  });
  return roots;
}

}  // namespace

Result<TableReading> read_key_value_table(std::string_view bytes, std::string_view table) {
  const auto file = paged_file(bytes);
  if (!file) return fail("the file's first page does not read as a database's");
  const TableRoots roots = roots_of(*file, table);
  if (roots.table == 0) return fail(concat("the schema names no table ", table));

  TableReading reading;
  reading.statement = roots.statement;
  std::set<std::string> read, unread;
  auto note_unread = [&](std::string key) {
    if (!read.contains(key) && unread.insert(key).second) reading.unread_keys.push_back(key);
  };
  TreeWalk walk(*file);
  walk.table(roots.table, [&](const Payload& payload) {
    const auto columns = record_columns(payload.bytes);
    if (columns.empty() || !columns[0].is_text()) return;
    std::string key = text_as_utf8(columns[0].bytes, file->encoding());
    if (!payload.whole || columns.size() < 2 || !(columns[1].is_blob() || columns[1].is_text())) {
      note_unread(std::move(key));
      return;
    }
    if (!read.insert(key).second) return;
    reading.rows.push_back({std::move(key), std::string(columns[1].bytes)});
  });
  // The index only names keys: a page of it that does not read loses no row.
  TreeWalk index_walk(*file);
  for (std::uint64_t root : roots.indexes) {
    index_walk.index(root, [&](const Payload& payload) {
      const auto columns = record_columns(payload.bytes);
      if (!columns.empty() && columns[0].is_text())
        note_unread(text_as_utf8(columns[0].bytes, file->encoding()));
    });
  }
  // A key read after it was first seen unread (a damaged copy of its row) is not unread.
  std::erase_if(reading.unread_keys, [&](const std::string& key) { return read.contains(key); });
  reading.pages_missing = walk.pages_missing();
  return reading;
}

}  // namespace ql
