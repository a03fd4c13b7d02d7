/*
 * Turns a board row into the package sent with board sync, and converts packages to and from JSON.
 * One table, package_fields, pairs each package member with its wire key, its row column and a
 * converter. board_row_to_package walks that table to fill a package, and the package's JsonRecord
 * is derived from it. Reading, writing and row conversion thus share one list of keys in one
 * order.
 */
#include "welk_core/im_core/board_sync_package.hpp"

#include <limits>
#include <tuple>

#include "welk_core/util/utf8.hpp"

namespace welk_core::im_core {
namespace {

using B = entity::BoardData;
using P = ZavikBoardPackage;

// How a package field is built from its column (the row at hand for a field that needs two).
struct Copy {
  // Hands the column value on unchanged, to be assigned to the member; the row argument is
  // ignored.
  template <class T>
  T operator()(const T& value, const B&) const {
    return value;
  }
};

// Row times are seconds and package times are milliseconds; an absent time stays absent.
struct Millis {
  std::int64_t operator()(std::int64_t seconds, const B&) const {
    return seconds_to_millis(seconds);
  }
  std::optional<std::int64_t> operator()(const std::optional<std::int64_t>& seconds,
                                         const B&) const {
    if (!seconds) return std::nullopt;
    return seconds_to_millis(*seconds);
  }
};

// The receiving side applies the same fallback.
struct DueMillis {
  // A row with no due time sends its start time as dueTime; with neither, dueTime is null.
  std::optional<std::int64_t> operator()(const std::optional<std::int64_t>& due,
                                         const B& row) const {
    return Millis{}(due ? due : row.start_time, row);
  }
};

struct NonZero {
  // Required integer flags become booleans: 0 gives false, and any other value, 2 included, gives
  // true.
  bool operator()(std::int64_t value, const B&) const { return value != 0; }
};

struct Flag {
  // Works like NonZero, but a NULL column stays null instead of becoming false.
  std::optional<bool> operator()(const std::optional<std::int64_t>& value, const B&) const {
    if (!value) return std::nullopt;
    return *value != 0;
  }
};

struct DecimalText {
  std::optional<nlohmann::json> operator()(const std::optional<entity::Decimal>& amount,
                                           const B&) const {
    // The amount travels as a JSON string that keeps the stored scale, so mantissa 1250 at scale 2
    // is sent as "12.50", not as 12.5.
    if (!amount) return std::nullopt;
    return amount->to_string();
  }
};

// A JSON array of strings is taken as it stands; any other text is split at commas, each piece
// trimmed.
struct TagList {
  std::optional<std::vector<std::string>> operator()(const std::optional<std::string>& tags,
                                                     const B&) const {
    if (!tags) return std::nullopt;
    // Text that parses as a JSON array of strings is used as it is.
    if (auto list = util::parse_json<std::vector<std::string>>(*tags)) return std::move(*list);
    std::vector<std::string> out;
    // Otherwise every comma splits the text. For example, "a, b,,c," gives a, b, an empty tag, c
    // and a trailing empty tag.
    for (std::string_view text = *tags;;) {
      const std::size_t comma = text.find(',');
      out.emplace_back(util::trim_unicode_whitespace(text.substr(0, comma)));
      if (comma == std::string_view::npos) return out;
      text.remove_prefix(comma + 1);
    }
  }
};

// One field of the package: its key on the wire, its place in the package, and the column it is
// built from, and how.
template <class M, class R, class Convert>
struct PackageField {
  // The wire key, used both when the record is read and when the package is written.
  std::string_view key;
  // The member and the column may differ in type; the converter bridges them.
  M P::* member;
  R B::* column;
  Convert convert;
};

// Convert defaults to Copy, so plain fields name only the key, member and column.
template <class M, class R, class Convert = Copy>
constexpr PackageField<M, R, Convert> field(std::string_view key, M P::* member, R B::* column,
                                            Convert convert = {}) {
  return {key, member, column, convert};
}

// In the package's order, which is also the order of the array form.
constexpr auto package_fields =
    std::tuple{field("id", &P::id, &B::id),
               field("typeName", &P::type_name, &B::type_name),
               field("title", &P::title, &B::title),
               field("content", &P::content, &B::content),
               field("createdAt", &P::created_at, &B::created_at, Millis{}),
               field("updatedAt", &P::updated_at, &B::updated_at, Millis{}),
               field("status", &P::status, &B::status),
               field("startTime", &P::start_time, &B::start_time, Millis{}),
               field("dueTime", &P::due_time, &B::due_time, DueMillis{}),
               field("doneTime", &P::done_time, &B::done_time, Millis{}),
               field("category", &P::category, &B::category),
               field("amount", &P::amount, &B::amount, DecimalText{}),
               field("currency", &P::currency, &B::currency),
               field("merchant", &P::merchant, &B::merchant),
               field("location", &P::location, &B::location),
               field("source", &P::source, &B::source),
               field("tags", &P::tags, &B::tags, TagList{}),
               field("thoughts", &P::thoughts, &B::thoughts),
               field("pin", &P::pin, &B::pin, NonZero{}),
               field("favo", &P::favo, &B::favo, NonZero{}),
               field("theme", &P::theme, &B::theme),
               field("color", &P::color, &B::color),
               field("priority", &P::priority, &B::priority),
               field("isRecurring", &P::is_recurring, &B::is_recurring, Flag{}),
               field("recurrenceType", &P::recurrence_type, &B::recurrence_type),
               field("recurrenceInterval", &P::recurrence_interval, &B::recurrence_interval),
               field("nextDueDate", &P::next_due_date, &B::next_due_date, Millis{}),
               field("progress", &P::progress, &B::progress),
               field("views", &P::views, &B::views),
               field("goalType", &P::goal_type, &B::goal_type),
               field("extra1", &P::extra1, &B::extra1),
               field("extra2", &P::extra2, &B::extra2),
               field("attachment", &P::attachment, &B::attachment),
               field("userAddr", &P::user_addr, &B::user_addr),
               field("userAvatar", &P::user_avatar, &B::user_avatar),
               field("userNickName", &P::user_nick_name, &B::user_nick_name),
               field("heroUrl", &P::hero_url, &B::hero_url),
               field("projectId", &P::project_id, &B::project_id),
               field("read", &P::read, &B::read, Flag{}),
               field("pwd", &P::pwd, &B::pwd),
               field("share", &P::share, &B::share, NonZero{}),
               field("deferralCount", &P::deferral_count, &B::deferral_count),
               field("shareUrl", &P::share_url, &B::share_url),
               field("autoFollow", &P::auto_follow, &B::auto_follow, Flag{}),
               field("emojiIcon", &P::emoji_icon, &B::emoji_icon),
               field("parentId", &P::parent_id, &B::parent_id),
               field("periodType", &P::period_type, &B::period_type),
               field("periodCount", &P::period_count, &B::period_count),
               field("timesPerPeriod", &P::times_per_period, &B::times_per_period),
               field("remindTime", &P::remind_time, &B::remind_time, Millis{}),
               field("deviceName", &P::device_name, &B::device_name),
               field("deviceType", &P::device_type, &B::device_type),
               field("sharedWithTopic", &P::shared_with_topic, &B::shared_with_topic),
               field("categoryId", &P::category_id, &B::category_id),
               field("subCategoryId", &P::sub_category_id, &B::sub_category_id),
               field("articleType", &P::article_type, &B::article_type),
               field("isFeatured", &P::is_featured, &B::is_featured, Flag{})};
// Adding or removing an entry without updating this count stops the build.
static_assert(std::tuple_size_v<decltype(package_fields)> == 57);

// Plain values use nlohmann::json's own conversion; the optional overload below writes an empty
// value as null.
template <class T>
nlohmann::json to_json(const T& value) {
  return nlohmann::json(value);
}

template <class T>
nlohmann::json to_json(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace
}  // namespace welk_core::im_core

namespace welk_core::util {

template <>
struct JsonRecord<im_core::ZavikBoardPackage> {
  static constexpr std::string_view name = "ZavikBoardPackage";
  // The record is derived from package_fields, so it uses exactly the keys and members of
  // board_row_to_package, in the same order.
  static constexpr auto fields = std::apply(
      [](const auto&... field) { return std::tuple{json_field(field.key, field.member)...}; },
      im_core::package_fields);
};

}  // namespace welk_core::util

namespace welk_core::im_core {

// Saturates instead of overflowing: seconds above 9223372036854775 (INT64_MAX / 1000) give
// INT64_MAX, and seconds below -9223372036854775 give INT64_MIN.
std::int64_t seconds_to_millis(std::int64_t seconds) {
  std::int64_t result = 0;
  if (__builtin_mul_overflow(seconds, 1000, &result)) {
    return seconds < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
  }
  return result;
}

ZavikBoardPackage board_row_to_package(const entity::BoardData& row) {
  ZavikBoardPackage package;
  // The fold assigns the members in table order. Each converter receives the column value and the
  // whole row, which DueMillis needs for its fallback.
  std::apply(
      [&](const auto&... field) {
        ((package.*field.member = field.convert(row.*field.column, row)), ...);
      },
      package_fields);
  return package;
}

nlohmann::json package_to_json_value(const ZavikBoardPackage& package) {
  // operator[] inserts each key. Because nlohmann::json keeps object members in a std::map, the
  // output follows the byte order of the keys, not table order, as the envelope test expects.
  nlohmann::json json = nlohmann::json::object();
  std::apply(
      [&](const auto&... field) {
        ((json[std::string(field.key)] = to_json(package.*field.member)), ...);
      },
      util::JsonRecord<ZavikBoardPackage>::fields);
  return json;
}

// Parses text written by package_to_json_value back into an equal package, as the round trip in
// the sync tests checks.
std::expected<ZavikBoardPackage, util::JsonError> parse_board_package(std::string_view text) {
  return util::parse_json<ZavikBoardPackage>(text);
}

}  // namespace welk_core::im_core
