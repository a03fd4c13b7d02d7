#include "vesk/config/config.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "welk_core/util/log.hpp"

namespace vesk::config {

namespace {

// The reading error of `message` at `at`.
ConfigError read_error(std::string message, toml::source_position at) {
  return ConfigError(std::move(message), at.line, at.column);
}

// Ends the reading; caught once in Config::from_toml_str.
[[noreturn]] void fail(std::string message, const toml::node* at = nullptr) {
  throw at != nullptr ? read_error(std::move(message), at->source().begin)
                      : ConfigError(std::move(message));
}

std::string quoted_text(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + '"';
}

std::string describe(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "string " + quoted_text(node.as_string()->get());
    case toml::node_type::integer: return fmt::format("integer `{}`", node.as_integer()->get());
    case toml::node_type::floating_point: {
      const double f = node.as_floating_point()->get();
      std::string text = fmt::format("{}", f);
      if (std::isfinite(f) && text.find_first_of(".e") == std::string::npos) text += ".0";
      return fmt::format("floating point `{}`", text);
    }
    case toml::node_type::boolean: return fmt::format("boolean `{}`", node.as_boolean()->get());
    case toml::node_type::array: return "sequence";
    case toml::node_type::table: return "map";
    default: return "datetime";
  }
}

[[noreturn]] void fail_type(const toml::node& node, std::string_view expected) {
  fail(fmt::format("invalid type: {}, expected {}", describe(node), expected), &node);
}

void read_value(const toml::node& node, std::string& out) {
  if (!node.is_string()) fail_type(node, "a string");
  out = node.as_string()->get();
}

void read_value(const toml::node& node, std::optional<std::string>& out) {
  read_value(node, out.emplace());
}

void read_value(const toml::node& node, bool& out) {
  if (!node.is_boolean()) fail_type(node, "a boolean");
  out = node.as_boolean()->get();
}

void read_value(const toml::node& node, std::uint16_t& out) {
  if (!node.is_integer()) fail_type(node, "u16");
  const std::int64_t value = node.as_integer()->get();
  if (value < 0 || value > std::numeric_limits<std::uint16_t>::max()) {
    fail(fmt::format("invalid value: integer `{}`, expected u16", value), &node);
  }
  out = static_cast<std::uint16_t>(value);
}

// One key of a record: its name, whether reading needs it, and how to read its value.
template <class T>
struct Field {
  std::string_view key;
  bool required;
  void (*read)(const toml::node&, T&);
};

struct Member {
  std::string_view key;
  const toml::node* value;
  toml::source_position written_at;
};

// The members of a table in the order they were written (the table itself iterates sorted).
std::vector<Member> in_document_order(const toml::table& table) {
  std::vector<Member> members;
  for (auto&& [key, value] : table) members.push_back({key.str(), &value, key.source().begin});
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return a.written_at < b.written_at; });
  return members;
}

// A key the program does not know is passed over, but a misspelt one would go unnoticed: the
// log names it.
void warn_unknown(std::string_view section, const Member& member) {
  static const auto log = welk_core::util::logger("vesk::config");
  log->warn("Unknown key `{}{}{}` on line {} of config.toml is ignored", section,
            section.empty() ? "" : ".", member.key, member.written_at.line);
}

// `section` is the table's name in the file, empty for the top level.
template <class T, std::size_t N>
T read_record(const toml::node& node, std::string_view name, std::string_view section,
              const std::array<Field<T>, N>& fields) {
  T out{};
  if (const toml::table* table = node.as_table()) {
    std::array<bool, N> seen{};
    for (const Member& member : in_document_order(*table)) {
      const auto field = std::ranges::find(fields, member.key, &Field<T>::key);
      if (field == fields.end()) {
        warn_unknown(section, member);
        continue;
      }
      field->read(*member.value, out);
      seen[static_cast<std::size_t>(field - fields.begin())] = true;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required && !seen[i]) fail(fmt::format("missing field `{}`", fields[i].key));
    }
    return out;
  }
  if (const toml::array* array = node.as_array()) {
    std::size_t needed = 0;
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required) needed = i + 1;
    }
    if (array->size() < needed || array->size() > N) {
      fail(fmt::format("invalid length {}, expected struct {} with {} elements", array->size(),
                       name, N),
           &node);
    }
    for (std::size_t i = 0; i < array->size(); ++i) fields[i].read(*array->get(i), out);
    return out;
  }
  fail_type(node, fmt::format("struct {}", name));
}

template <class T, class M, M T::* member>
void read_member(const toml::node& node, T& out) {
  read_value(node, out.*member);
}

void read_database(const toml::node& node, Config& out) {
  static constexpr std::array<Field<DatabaseConfig>, 1> fields{{
      {"path", true, read_member<DatabaseConfig, std::string, &DatabaseConfig::path>},
  }};
  out.database = read_record(node, "DatabaseConfig", "database", fields);
}

void read_ui_settings(const toml::node& node, Config& out) {
  using U = UiSettingsConfig;
  static constexpr std::array<Field<U>, 4> fields{{
      {"transparent_bg", true, read_member<U, bool, &U::transparent_bg>},
      {"panel_bg", true, read_member<U, bool, &U::panel_bg>},
      {"unchecked_symbol", true, read_member<U, std::string, &U::unchecked_symbol>},
      {"done_to_bottom", false, read_member<U, bool, &U::done_to_bottom>},
  }};
  out.ui_settings = read_record(node, "UiSettingsConfig", "ui_settings", fields);
}

constexpr std::array<Field<Config>, 8> config_fields{{
    {"api_url", true, read_member<Config, std::string, &Config::api_url>},
    {"im_broker_url", true, read_member<Config, std::string, &Config::im_broker_url>},
    {"mqtt_port", true, read_member<Config, std::uint16_t, &Config::mqtt_port>},
    {"base_url", true, read_member<Config, std::string, &Config::base_url>},
    {"username", false, read_member<Config, std::optional<std::string>, &Config::username>},
    {"database", true, read_database},
    {"device_id", false, read_member<Config, std::optional<std::string>, &Config::device_id>},
    {"ui_settings", false, read_ui_settings},
}};

// Every part of a dotted key or table name is one more level of tables, and so is every inline
// table and array; the TOML reader walks (and frees) them recursively. It bounds the nesting of
// values but not their sum with key parts, so a crafted file could overflow the stack: the total
// is bounded here, before the reader builds anything. An inline table counts twice, as reading
// one takes the reader more stack than a key part.
constexpr int max_nesting = 256;

// The position of the character that nests tables past `max_nesting`, or nullopt. Strings and
// comments are passed over; any character that cannot stand in a dotted key ends the key.
std::optional<toml::source_position> overnested(std::string_view text) {
  toml::source_position at{1, 1};
  std::size_t i = 0;
  const auto advance = [&] {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++at.column;
    }
    ++i;
  };
  const auto skip_string = [&] {
    const char quote = text[i];
    const std::string delimiter(3, quote);
    const bool multi_line = text.substr(i, 3) == delimiter;
    for (int k = multi_line ? 3 : 1; k > 0; --k) advance();
    while (i < text.size()) {
      if (quote == '"' && text[i] == '\\') {
        advance();
        if (i < text.size()) advance();
      } else if (!multi_line && text[i] == '\n') {
        return;  // unterminated: the reader reports it
      } else if (!multi_line && text[i] == quote) {
        advance();
        return;
      } else if (multi_line && text.substr(i, 3) == delimiter) {
        while (i < text.size() && text[i] == quote) advance();  // up to two quotes of the content
        return;
      } else {
        advance();
      }
    }
  };
  int header_depth = 0;    // of the table the last header opened
  std::vector<int> open;   // depth of every open inline table and array
  int dots = 0;            // in the key being read
  int key_dots = 0;        // of the key whose value is being read
  bool line_start = true;  // nothing but white space yet on this line
  bool in_header = false;
  const auto depth = [&] { return open.empty() ? header_depth : open.back(); };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      skip_string();
      line_start = false;
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') advance();
      continue;
    }
    if (c == '.' && (in_header ? 0 : depth()) + ++dots + 1 > max_nesting) return at;
    if (in_header) {
      if (c == ']') {
        header_depth = dots + 1;
        in_header = false;
      }
    } else if (c == '[' && open.empty() && line_start) {
      in_header = true;
      dots = 0;
      if (i + 1 < text.size() && text[i + 1] == '[') advance();  // an array of tables
    } else if (c == '[' || c == '{') {
      open.push_back(depth() + key_dots + (c == '{' ? 2 : 1));
      if (open.back() > max_nesting) return at;
      key_dots = 0;
    } else if ((c == ']' || c == '}') && !open.empty()) {
      open.pop_back();
    } else if (c == '=') {
      key_dots = dots;
    } else if (c == ',' || c == '\n') {
      key_dots = 0;
    }
    const bool in_key = c == '.' || c == ' ' || c == '\t' || c == '_' || c == '-' ||
                        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!in_key && !in_header) dots = 0;
    if (c == '\n') {
      line_start = true;
      dots = 0;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      line_start = false;
    }
    advance();
  }
  return std::nullopt;
}

}  // namespace

std::expected<Config, ConfigError> Config::from_toml_str(std::string_view text) {
  if (const auto at = overnested(text)) {
    return std::unexpected(read_error(
        fmt::format("Error while parsing: tables nested more than {} levels deep", max_nesting),
        *at));
  }
  try {
    const toml::table root = toml::parse(text);
    return read_record(root, "Config", "", config_fields);
  } catch (const toml::parse_error& e) {
    return std::unexpected(read_error(std::string(e.description()), e.source().begin));
  } catch (ConfigError& e) {
    return std::unexpected(std::move(e));
  }
}

}  // namespace vesk::config
