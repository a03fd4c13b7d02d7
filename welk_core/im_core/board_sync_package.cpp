#include "welk_core/im_core/board_sync_package.hpp"

#include <limits>

#include "welk_core/util/utf8.hpp"

namespace welk_core::util {

template <>
struct JsonRecord<im_core::ZavikBoardPackage> {
  using P = im_core::ZavikBoardPackage;
  static constexpr std::string_view name = "ZavikBoardPackage";
  static constexpr auto fields = std::tuple{
      json_field("id", &P::id),
      json_field("typeName", &P::type_name),
      json_field("title", &P::title),
      json_field("content", &P::content),
      json_field("createdAt", &P::created_at),
      json_field("updatedAt", &P::updated_at),
      json_field("status", &P::status),
      json_field("startTime", &P::start_time),
      json_field("dueTime", &P::due_time),
      json_field("doneTime", &P::done_time),
      json_field("category", &P::category),
      json_field("amount", &P::amount),
      json_field("currency", &P::currency),
      json_field("merchant", &P::merchant),
      json_field("location", &P::location),
      json_field("source", &P::source),
      json_field("tags", &P::tags),
      json_field("thoughts", &P::thoughts),
      json_field("pin", &P::pin),
      json_field("favo", &P::favo),
      json_field("theme", &P::theme),
      json_field("color", &P::color),
      json_field("priority", &P::priority),
      json_field("isRecurring", &P::is_recurring),
      json_field("recurrenceType", &P::recurrence_type),
      json_field("recurrenceInterval", &P::recurrence_interval),
      json_field("nextDueDate", &P::next_due_date),
      json_field("progress", &P::progress),
      json_field("views", &P::views),
      json_field("goalType", &P::goal_type),
      json_field("extra1", &P::extra1),
      json_field("extra2", &P::extra2),
      json_field("attachment", &P::attachment),
      json_field("userAddr", &P::user_addr),
      json_field("userAvatar", &P::user_avatar),
      json_field("userNickName", &P::user_nick_name),
      json_field("heroUrl", &P::hero_url),
      json_field("projectId", &P::project_id),
      json_field("read", &P::read),
      json_field("pwd", &P::pwd),
      json_field("share", &P::share),
      json_field("deferralCount", &P::deferral_count),
      json_field("shareUrl", &P::share_url),
      json_field("autoFollow", &P::auto_follow),
      json_field("emojiIcon", &P::emoji_icon),
      json_field("parentId", &P::parent_id),
      json_field("periodType", &P::period_type),
      json_field("periodCount", &P::period_count),
      json_field("timesPerPeriod", &P::times_per_period),
      json_field("remindTime", &P::remind_time),
      json_field("deviceName", &P::device_name),
      json_field("deviceType", &P::device_type),
      json_field("sharedWithTopic", &P::shared_with_topic),
      json_field("categoryId", &P::category_id),
      json_field("subCategoryId", &P::sub_category_id),
      json_field("articleType", &P::article_type),
      json_field("isFeatured", &P::is_featured)};
  static_assert(std::tuple_size_v<decltype(fields)> == 57);
};

}  // namespace welk_core::util

namespace welk_core::im_core {
namespace {

std::optional<std::int64_t> millis(const std::optional<std::int64_t>& seconds) {
  if (!seconds) return std::nullopt;
  return seconds_to_millis(*seconds);
}

std::optional<bool> flag(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return *value != 0;
}

// A JSON array of strings is taken as it stands; any other text is split at commas, each piece
// trimmed.
std::vector<std::string> tag_list(std::string_view text) {
  if (auto list = util::parse_json<std::vector<std::string>>(text)) return std::move(*list);
  std::vector<std::string> tags;
  for (;;) {
    const std::size_t comma = text.find(',');
    tags.emplace_back(util::trim_unicode_whitespace(text.substr(0, comma)));
    if (comma == std::string_view::npos) return tags;
    text.remove_prefix(comma + 1);
  }
}

template <class T>
nlohmann::json to_json(const T& value) {
  return nlohmann::json(value);
}

template <class T>
nlohmann::json to_json(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::int64_t seconds_to_millis(std::int64_t seconds) {
  std::int64_t result = 0;
  if (__builtin_mul_overflow(seconds, 1000, &result)) {
    return seconds < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return result;
}

ZavikBoardPackage board_row_to_package(const entity::BoardData& row) {
  ZavikBoardPackage p;
  p.id = row.id;
  p.type_name = row.type_name;
  p.title = row.title;
  p.content = row.content;
  p.created_at = seconds_to_millis(row.created_at);
  p.updated_at = seconds_to_millis(row.updated_at);
  p.status = row.status;
  p.start_time = millis(row.start_time);
  // The receiving side applies the same fallback.
  p.due_time = millis(row.due_time ? row.due_time : row.start_time);
  p.done_time = millis(row.done_time);
  p.category = row.category;
  if (row.amount) p.amount = row.amount->to_string();
  p.currency = row.currency;
  p.merchant = row.merchant;
  p.location = row.location;
  p.source = row.source;
  if (row.tags) p.tags = tag_list(*row.tags);
  p.thoughts = row.thoughts;
  p.pin = row.pin != 0;
  p.favo = row.favo != 0;
  p.theme = row.theme;
  p.color = row.color;
  p.priority = row.priority;
  p.is_recurring = flag(row.is_recurring);
  p.recurrence_type = row.recurrence_type;
  p.recurrence_interval = row.recurrence_interval;
  p.next_due_date = millis(row.next_due_date);
  p.progress = row.progress;
  p.views = row.views;
  p.goal_type = row.goal_type;
  p.extra1 = row.extra1;
  p.extra2 = row.extra2;
  p.attachment = row.attachment;
  p.user_addr = row.user_addr;
  p.user_avatar = row.user_avatar;
  p.user_nick_name = row.user_nick_name;
  p.hero_url = row.hero_url;
  p.project_id = row.project_id;
  p.read = flag(row.read);
  p.pwd = row.pwd;
  p.share = row.share != 0;
  p.deferral_count = row.deferral_count;
  p.share_url = row.share_url;
  p.auto_follow = flag(row.auto_follow);
  p.emoji_icon = row.emoji_icon;
  p.parent_id = row.parent_id;
  p.period_type = row.period_type;
  p.period_count = row.period_count;
  p.times_per_period = row.times_per_period;
  p.remind_time = millis(row.remind_time);
  p.device_name = row.device_name;
  p.device_type = row.device_type;
  p.shared_with_topic = row.shared_with_topic;
  p.category_id = row.category_id;
  p.sub_category_id = row.sub_category_id;
  p.article_type = row.article_type;
  p.is_featured = flag(row.is_featured);
  return p;
}

nlohmann::json package_to_json_value(const ZavikBoardPackage& package) {
  nlohmann::json json = nlohmann::json::object();
  std::apply(
      [&](const auto&... field) { ((json[std::string(field.key)] = to_json(package.*field.member)), ...); },
      util::JsonRecord<ZavikBoardPackage>::fields);
  return json;
}

std::expected<ZavikBoardPackage, util::JsonError> parse_board_package(std::string_view text) {
  return util::parse_json<ZavikBoardPackage>(text);
}

}  // namespace welk_core::im_core
