#include "welk_core/prose/document_json.hpp"

#include "welk_core/util/utf8.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace welk_core::prose {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// The escape of an ASCII byte, or nullptr when the byte stands for itself.
const char* short_escape(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: return nullptr;
  }
}

// Appends `s` escaped; stops and returns false at the first invalid UTF-8 sequence.
bool append_escaped(std::string& out, std::string_view s) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      char32_t code_point;
      const std::size_t length = util::decode_utf8(s.substr(i), code_point);
      if (length == 0) return false;
      i += length;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (const char* e = short_escape(c)) {
      out += e;
    } else {
      const char u[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xF]};
      out.append(u, sizeof u);
    }
    run = ++i;
  }
  out.append(s.data() + run, s.size() - run);
  return true;
}

void append_string(std::string& out, std::string_view s) {
  out += '"';
  const std::size_t start = out.size();
  if (!append_escaped(out, s)) {
    out.resize(start);
    append_escaped(out, util::to_valid_utf8(s));
  }
  out += '"';
}

// A line break and the indentation of `depth` levels, after a comma when `comma`. Every member
// and element starts so, and in one append, which takes most of the writing's time otherwise.
void append_line_start(std::string& out, int depth, bool comma = false) {
  static constexpr std::string_view line = ",\n                                ";
  const std::string_view from = comma ? line : line.substr(1);
  const std::size_t width = from.size() - (line.size() - 2) + 2 * static_cast<std::size_t>(depth);
  const std::size_t first = std::min(width, from.size());
  out.append(from.data(), first);
  if (width > first) out.append(width - first, ' ');
}

// Writes the members of one object, each on its own line; the caller has written "{".
class ObjectWriter {
 public:
  ObjectWriter(std::string& out, int depth) : out_(out), depth_(depth) {}

  // Starts a member and leaves the cursor where its value goes. `name` is one of the record's
  // own keys, which need no escaping.
  void key(std::string_view name) {
    start_member();
    out_.append("\"").append(name).append("\": ");
  }

  // Starts a member whose key came with the document.
  void any_key(std::string_view name) {
    start_member();
    append_string(out_, name);
    out_.append(": ");
  }

  // Closes the object, "{}" when it had no member.
  void close() {
    if (!first_) append_line_start(out_, depth_ - 1);
    out_ += '}';
  }

 private:
  void start_member() {
    append_line_start(out_, depth_, !first_);
    first_ = false;
  }

  std::string& out_;
  int depth_;
  bool first_ = true;
};

// An attribute value may be any JSON value: the library lays it out, we shift it to our depth.
// Line feeds occur in that text only between elements (strings have theirs escaped).
void append_json_value(std::string& out, const nlohmann::json& value, int depth) {
  const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    out.append(text, start, nl - start);
    append_line_start(out, depth);
    start = nl + 1;
  }
  out.append(text, start);
}

void append_attributes(std::string& out, const AttributeMap& attributes, int depth) {
  out += '{';
  ObjectWriter object(out, depth + 1);
  for (const auto& [name, value] : attributes) {
    object.any_key(name);
    append_json_value(out, value, depth + 1);
  }
  object.close();
}

// A list of objects, one per line; `append_members` writes the members of one element.
template <class T, class AppendMembers>
void append_object_list(std::string& out, const std::vector<T>& items, int depth,
                        AppendMembers append_members) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  bool first = true;
  for (const T& item : items) {
    append_line_start(out, depth + 1, !first);
    first = false;
    out += '{';
    ObjectWriter object(out, depth + 2);
    append_members(object, item);
    object.close();
  }
  append_line_start(out, depth);
  out += ']';
}

void append_ops(std::string& out, const std::vector<DeltaOp>& ops, int depth) {
  append_object_list(out, ops, depth, [&](ObjectWriter& object, const DeltaOp& op) {
    object.key("insert");
    append_string(out, op.insert);
    if (op.attributes) {
      object.key("attributes");
      append_attributes(out, *op.attributes, depth + 2);
    }
  });
}

void append_data(std::string& out, const BlockData& data, int depth) {
  out += '{';
  ObjectWriter object(out, depth + 1);
  if (data.delta) {
    object.key("delta");
    append_ops(out, *data.delta, depth + 1);
  }
  if (data.checked) {
    object.key("checked");
    out += *data.checked ? "true" : "false";
  }
  if (data.language) {
    object.key("language");
    append_string(out, *data.language);
  }
  if (data.url) {
    object.key("url");
    append_string(out, *data.url);
  }
  if (data.caption) {
    object.key("caption");
    append_ops(out, *data.caption, depth + 1);
  }
  if (data.icon) {
    object.key("icon");
    append_string(out, *data.icon);
  }
  if (data.order) {
    object.key("order");
    out += std::to_string(*data.order);
  }
  object.close();
}

// Blocks are the elements of `children`, three levels below the root.
constexpr int block_depth = 3;

// A value kept as another program stored it, its tokens laid out as ours.
void append_laid_out(std::string& out, std::string_view tokens, int depth) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const char c = tokens[i];
    if (c == '"') {
      const std::size_t start = i;
      for (++i; tokens[i] != '"'; ++i) i += tokens[i] == '\\';
      out.append(tokens, start, i + 1 - start);
    } else if ((c == '{' || c == '[') && i + 1 < tokens.size() &&
               (tokens[i + 1] == '}' || tokens[i + 1] == ']')) {
      out.append(tokens, i++, 2);
    } else if (c == '{' || c == '[') {
      out += c;
      append_line_start(out, ++depth);
    } else if (c == '}' || c == ']') {
      append_line_start(out, --depth);
      out += c;
    } else if (c == ',') {
      append_line_start(out, depth, true);
    } else if (c == ':') {
      out += ": ";
    } else {
      out += c;
    }
  }
}

void append_block(std::string& out, const Block& block) {
  if (block.stored) {
    append_laid_out(out, *block.stored, block_depth);
    return;
  }
  out += '{';
  ObjectWriter object(out, block_depth + 1);
  object.key("type");
  out.append("\"").append(block_type_name(block.type)).append("\"");
  if (block.data) {
    object.key("data");
    append_data(out, *block.data, block_depth + 1);
  }
  object.close();
}

// Asks for large pages under the room of a long page's JSON. From this size on, the allocator
// maps a buffer anew for each save and gives it back after, and the kernel then fills it in 4 KiB
// at a time; one fault per 2 MiB instead takes some 15% off such a save.
void ask_for_large_pages(std::string& out) {
  constexpr std::uintptr_t large_page = std::uintptr_t{2} << 20;
  if (out.capacity() < (std::size_t{32} << 20)) return;
  const auto start = reinterpret_cast<std::uintptr_t>(out.data());
  const std::uintptr_t begin = (start + large_page - 1) & ~(large_page - 1);
  const std::uintptr_t end = (start + out.capacity()) & ~(large_page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

DocumentJsonWriter::DocumentJsonWriter(std::string_view page_type, std::size_t expected_size) {
  out_.reserve(expected_size);
  ask_for_large_pages(out_);
  out_ += "{\n  \"document\": {\n    \"type\": ";
  append_string(out_, page_type);
  out_ += ",\n    \"children\": ";
}

DocumentJsonWriter::DocumentJsonWriter(const DocumentContent& page,
                                       const std::vector<StoredMember>& wrapper_beyond,
                                       std::size_t expected_size)
    : DocumentJsonWriter(page.type, expected_size) {
  page_beyond_ = page.beyond;
  wrapper_beyond_ = wrapper_beyond;
}

void DocumentJsonWriter::add(const Block& block) {
  if (!has_blocks_) out_ += '[';
  append_line_start(out_, block_depth, has_blocks_);
  has_blocks_ = true;
  append_block(out_, block);
}

namespace {

// Members of an object at `depth`, after one written before them.
void append_stored_members(std::string& out, const std::vector<StoredMember>& members, int depth) {
  for (const StoredMember& member : members) {
    append_line_start(out, depth, true);
    append_string(out, member.key);
    out += ": ";
    append_laid_out(out, member.value, depth);
  }
}

}  // namespace

std::string DocumentJsonWriter::finish() && {
  out_ += has_blocks_ ? "\n    ]" : "[]";
  append_stored_members(out_, page_beyond_, 2);
  out_ += "\n  }";
  append_stored_members(out_, wrapper_beyond_, 1);
  out_ += "\n}";
  return std::move(out_);
}

namespace {

std::string write_page(const DocumentContent& page,
                       const std::vector<StoredMember>& wrapper_beyond) {
  DocumentJsonWriter writer(page, wrapper_beyond, 0);
  for (const Block& block : page.children) writer.add(block);
  return std::move(writer).finish();
}

}  // namespace

std::string serialize_document(const DocumentContent& document) { return write_page(document, {}); }

std::string serialize_document(const DocumentWrapper& wrapper) {
  return write_page(wrapper.document, wrapper.beyond);
}

}  // namespace welk_core::prose
